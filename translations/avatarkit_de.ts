<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name></name>
    <message id="ID_back">
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message id="ID_Camera_Selfie">
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message id="ID_cancel">
        <source>Cancel</source>
        <translation>Abbruch</translation>
    </message>
    <message id="ID_Cannel_Cancel">
        <source>Cancel</source>
        <translation>Abbruch</translation>
    </message>
    <message id="ID_CoverLocalPage_FeaturedPhotos">
        <source>Featured photos</source>
        <translation>Empfohlene Fotos</translation>
    </message>
    <message id="ID_CoverLocalPageWidget_LocalUpload">
        <source>Local upload</source>
        <translation>Eigenes Bild</translation>
    </message>
    <message id="ID_CoverLocalPageWidget_Preview">
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message id="ID_InvalidImage">
        <source>This file is not a picture that can be opened. Please choose another one.</source>
        <translation>Diese Datei ist kein Bild, das sich öffnen lässt. Bitte wählen Sie eine andere Datei.</translation>
    </message>
    <message id="ID_LocalPage_UploadPicture">
        <source>Click to upload a picture</source>
        <translation>Klicken, um ein Bild hochzuladen</translation>
    </message>
    <message id="ID_LocalPageWidget_OnlySomeImageSupported">
        <source>Supported formats: JPEG, PNG, GIF, BMP, WebP, HEIC, AVIF, TIFF, JPEG XL</source>
        <translation>Unterstützte Formate: JPEG, PNG, GIF, BMP, WebP, HEIC, AVIF, TIFF, JPEG XL</translation>
    </message>
    <message id="ID_MakeAvatar_AvatarPreview">
        <source>Avatar preview</source>
        <translation>Vorschau des Avatars</translation>
    </message>
    <message id="ID_MakeAvatar_CameraOpenFailed">
        <source>The camera could not be opened</source>
        <translation>Die Kamera ließ sich nicht öffnen</translation>
    </message>
    <message id="ID_MakeAvatar_Carema">
        <source>Camera:</source>
        <translation>Kamera:</translation>
    </message>
    <message id="ID_MakeAvatar_CheckYouDevic">
        <source>Please check your camera and try again.</source>
        <translation>Bitte prüfen Sie Ihre Kamera.</translation>
    </message>
    <message id="ID_MakeAvatar_ChooseLocalOrCameraTake">
        <source>Choose a local picture or take a photo</source>
        <translation>Bild auswählen oder Foto aufnehmen</translation>
    </message>
    <message id="ID_MakeAvatar_Local">
        <source>Open file</source>
        <translation>Öffnen</translation>
    </message>
    <message id="ID_MakeAvatar_OnlySupport">
        <source>Formats: JPEG, PNG, GIF, BMP, WebP, HEIC, AVIF, TIFF, JPEG XL</source>
        <translation>Formate: JPEG, PNG, GIF, BMP, WebP, HEIC, AVIF, TIFF, JPEG XL</translation>
    </message>
    <message id="ID_MakeAvatar_Take">
        <source>Take photo</source>
        <translation>Auslösen</translation>
    </message>
    <message id="ID_MessageBox_Critical">
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message id="ID_MessageBox_Information">
        <source>Information</source>
        <translation>Hinweis</translation>
    </message>
    <message id="ID_MessageBox_Question">
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message id="ID_MessageBox_Warning">
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message id="ID_NoCoverLibrary">
        <source>The cover library is empty.</source>
        <translation>Die Bibliothek der Titelbilder ist leer.</translation>
    </message>
    <message id="ID_OK">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="ID_ok">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="ID_OpenImage">
        <source>Open a picture</source>
        <translation>Bild öffnen</translation>
    </message>
    <message id="ID_OpenImage_FilterJpgGifPng">
        <source>Pictures (*.jpg *.jpeg *.jfif *.png *.gif *.bmp *.webp *.heic *.heif *.avif *.tif *.tiff *.jxl)</source>
        <translation>Bilder (*.jpg *.jpeg *.jfif *.png *.gif *.bmp *.webp *.heic *.heif *.avif *.tif *.tiff *.jxl)</translation>
    </message>
    <message id="ID_Upload_Image">
        <source>Upload a picture</source>
        <translation>Bild hochladen</translation>
    </message>
    <message id="ID_UploadAgain">
        <source>Upload again</source>
        <translation>Ändern</translation>
    </message>
</context>
</TS>
