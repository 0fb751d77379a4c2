<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="ID_back">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="ID_Camera_Selfie">
        <source>Camera</source>
        <translation>Camera</translation>
    </message>
    <message id="ID_cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="ID_Cannel_Cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="ID_CoverLocalPage_FeaturedPhotos">
        <source>Featured photos</source>
        <translation>Featured photos</translation>
    </message>
    <message id="ID_CoverLocalPageWidget_LocalUpload">
        <source>Local upload</source>
        <translation>Local upload</translation>
    </message>
    <message id="ID_CoverLocalPageWidget_Preview">
        <source>Preview</source>
        <translation>Preview</translation>
    </message>
    <message id="ID_InvalidImage">
        <source>This file is not a picture that can be opened. Please choose another one.</source>
        <translation>This file is not a picture that can be opened. Please choose another one.</translation>
    </message>
    <message id="ID_LocalPage_UploadPicture">
        <source>Click to upload a picture</source>
        <translation>Click to upload a picture</translation>
    </message>
    <message id="ID_LocalPageWidget_OnlySomeImageSupported">
        <source>Supported formats: JPEG, PNG, GIF, BMP, WebP, HEIC, AVIF, TIFF, JPEG XL</source>
        <translation>Supported formats: JPEG, PNG, GIF, BMP, WebP, HEIC, AVIF, TIFF, JPEG XL</translation>
    </message>
    <message id="ID_MakeAvatar_AvatarPreview">
        <source>Avatar preview</source>
        <translation>Avatar preview</translation>
    </message>
    <message id="ID_MakeAvatar_CameraOpenFailed">
        <source>The camera could not be opened</source>
        <translation>The camera could not be opened</translation>
    </message>
    <message id="ID_MakeAvatar_Carema">
        <source>Camera:</source>
        <translation>Camera:</translation>
    </message>
    <message id="ID_MakeAvatar_CheckYouDevic">
        <source>Please check your camera and try again.</source>
        <translation>Please check your camera and try again.</translation>
    </message>
    <message id="ID_MakeAvatar_ChooseLocalOrCameraTake">
        <source>Choose a local picture or take a photo</source>
        <translation>Choose a local picture or take a photo</translation>
    </message>
    <message id="ID_MakeAvatar_Local">
        <source>Open file</source>
        <translation>Open file</translation>
    </message>
    <message id="ID_MakeAvatar_OnlySupport">
        <source>Formats: JPEG, PNG, GIF, BMP, WebP, HEIC, AVIF, TIFF, JPEG XL</source>
        <translation>Formats: JPEG, PNG, GIF, BMP, WebP, HEIC, AVIF, TIFF, JPEG XL</translation>
    </message>
    <message id="ID_MakeAvatar_Take">
        <source>Take photo</source>
        <translation>Take photo</translation>
    </message>
    <message id="ID_MessageBox_Critical">
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message id="ID_MessageBox_Information">
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message id="ID_MessageBox_Question">
        <source>Question</source>
        <translation>Question</translation>
    </message>
    <message id="ID_MessageBox_Warning">
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message id="ID_NoCoverLibrary">
        <source>The cover library is empty.</source>
        <translation>The cover library is empty.</translation>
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
        <translation>Open a picture</translation>
    </message>
    <message id="ID_OpenImage_FilterJpgGifPng">
        <source>Pictures (*.jpg *.jpeg *.jfif *.png *.gif *.bmp *.webp *.heic *.heif *.avif *.tif *.tiff *.jxl)</source>
        <translation>Pictures (*.jpg *.jpeg *.jfif *.png *.gif *.bmp *.webp *.heic *.heif *.avif *.tif *.tiff *.jxl)</translation>
    </message>
    <message id="ID_Upload_Image">
        <source>Upload a picture</source>
        <translation>Upload a picture</translation>
    </message>
    <message id="ID_UploadAgain">
        <source>Upload again</source>
        <translation>Upload again</translation>
    </message>
</context>
</TS>
