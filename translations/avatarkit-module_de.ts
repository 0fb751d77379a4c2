<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name></name>
    <message id="ID_CropView_Picture">
        <source>Picture crop</source>
        <translation>Bildausschnitt</translation>
    </message>
    <message id="ID_CropView_PictureHint">
        <source>Drag the picture or move it with the arrow keys; + and − zoom, R and Shift+R turn it, 0 or a double-click returns to the first view</source>
        <translation>Ziehen Sie das Bild oder verschieben Sie es mit den Pfeiltasten; + und − zoomen, R und Umschalt+R drehen es, 0 oder ein Doppelklick stellt die erste Ansicht wieder her</translation>
    </message>
    <message id="ID_CropView_RotateRight">
        <source>Rotate right</source>
        <translation>Rechts drehen</translation>
    </message>
    <message id="ID_CropView_Zoom">
        <source>Zoom</source>
        <translation>Vergrößerung</translation>
    </message>
    <message id="ID_CropView_ZoomIn">
        <source>Zoom in</source>
        <translation>Vergrößern</translation>
    </message>
    <message id="ID_CropView_ZoomInHint">
        <source>Show the picture larger</source>
        <translation>Das Bild größer zeigen</translation>
    </message>
    <message id="ID_CropView_ZoomOut">
        <source>Zoom out</source>
        <translation>Verkleinern</translation>
    </message>
    <message id="ID_CropView_ZoomOutHint">
        <source>Show more of the picture</source>
        <translation>Mehr vom Bild zeigen</translation>
    </message>
    <message id="ID_MakeAvatar_CameraList">
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message id="ID_MakeAvatar_ChangeCover">
        <source>New cover</source>
        <translation>Ändern</translation>
    </message>
    <message id="ID_MakeAvatar_ChooseAgain">
        <source>Other file</source>
        <translation>Ändern</translation>
    </message>
    <message id="ID_MakeAvatar_LowResolution">
        <source>Blurry: zoom out or choose a larger picture</source>
        <translation>Unscharf: verkleinern oder größeres Bild wählen</translation>
    </message>
    <message id="ID_MakeAvatar_LowResolutionFitted">
        <source>Blurry: choose a larger picture</source>
        <translation>Unscharf: größeres Bild wählen</translation>
    </message>
    <message id="ID_MakeAvatar_Retake">
        <source>Retake</source>
        <translation>Nochmal</translation>
    </message>
    <message id="ID_MakeAvatar_SearchingCamera">
        <source>Looking for a camera…</source>
        <translation>Kamera wird gesucht …</translation>
    </message>
</context>
</TS>
