<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="ID_CropView_Picture">
        <source>Picture crop</source>
        <translation>Picture crop</translation>
    </message>
    <message id="ID_CropView_PictureHint">
        <source>Drag the picture or move it with the arrow keys; + and − zoom, R and Shift+R turn it, 0 or a double-click returns to the first view</source>
        <translation>Drag the picture or move it with the arrow keys; + and − zoom, R and Shift+R turn it, 0 or a double-click returns to the first view</translation>
    </message>
    <message id="ID_CropView_RotateRight">
        <source>Rotate right</source>
        <translation>Rotate right</translation>
    </message>
    <message id="ID_CropView_Zoom">
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message id="ID_CropView_ZoomIn">
        <source>Zoom in</source>
        <translation>Zoom in</translation>
    </message>
    <message id="ID_CropView_ZoomInHint">
        <source>Show the picture larger</source>
        <translation>Show the picture larger</translation>
    </message>
    <message id="ID_CropView_ZoomOut">
        <source>Zoom out</source>
        <translation>Zoom out</translation>
    </message>
    <message id="ID_CropView_ZoomOutHint">
        <source>Show more of the picture</source>
        <translation>Show more of the picture</translation>
    </message>
    <message id="ID_MakeAvatar_CameraList">
        <source>Camera</source>
        <translation>Camera</translation>
    </message>
    <message id="ID_MakeAvatar_ChangeCover">
        <source>New cover</source>
        <translation>New cover</translation>
    </message>
    <message id="ID_MakeAvatar_ChooseAgain">
        <source>Other file</source>
        <translation>Other file</translation>
    </message>
    <message id="ID_MakeAvatar_LowResolution">
        <source>Blurry: zoom out or choose a larger picture</source>
        <translation>Blurry: zoom out or choose a larger picture</translation>
    </message>
    <message id="ID_MakeAvatar_LowResolutionFitted">
        <source>Blurry: choose a larger picture</source>
        <translation>Blurry: choose a larger picture</translation>
    </message>
    <message id="ID_MakeAvatar_Retake">
        <source>Retake</source>
        <translation>Retake</translation>
    </message>
    <message id="ID_MakeAvatar_SearchingCamera">
        <source>Looking for a camera…</source>
        <translation>Looking for a camera…</translation>
    </message>
</context>
</TS>
