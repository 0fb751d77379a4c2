<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>IconGroupWidget</name>
    <message>
        <source>Loading covers…</source>
        <translation>Titelbilder werden geladen…</translation>
    </message>
    <message>
        <source>No covers available</source>
        <translation>Keine Titelbilder vorhanden</translation>
    </message>
    <message>
        <source>Loading more covers…</source>
        <translation>Weitere Titelbilder werden geladen…</translation>
    </message>
</context>
<context>
    <name>Widget</name>
    <message>
        <source>Local image</source>
        <translation>Bild öffnen</translation>
    </message>
    <message>
        <source>Autodyne</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Cover Library</source>
        <translation>Bibliothek</translation>
    </message>
    <message>
        <source>avatar preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Choose a local picture or use the camera to take</source>
        <translation>Bild auswählen oder Foto aufnehmen</translation>
    </message>
    <message>
        <source>camera:</source>
        <translation>Kamera:</translation>
    </message>
    <message>
        <source>back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Abbruch</translation>
    </message>
</context>
<context>
    <name>ZibMessageBox</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
