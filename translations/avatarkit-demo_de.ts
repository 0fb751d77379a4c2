<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AvatarMakerPage</name>
    <message>
        <source>Open the avatar maker for each kind of picture. The demo closes its dialog when the maker reports OK or Cancel.</source>
        <translation>Öffnen Sie den Avatar-Editor für jede Art von Bild. Die Demo schließt ihren Dialog, sobald der Editor OK oder Abbruch meldet.</translation>
    </message>
    <message>
        <source>Circular avatar</source>
        <translation>Runder Avatar</translation>
    </message>
    <message>
        <source>Square avatar</source>
        <translation>Quadratischer Avatar</translation>
    </message>
    <message>
        <source>Square cover</source>
        <translation>Quadratisches Titelbild</translation>
    </message>
    <message>
        <source>16:9 cover</source>
        <translation>Titelbild 16:9</translation>
    </message>
    <message>
        <source>Create an avatar automatically for me</source>
        <translation>Automatisch einen Avatar für mich erstellen</translation>
    </message>
    <message>
        <source>Cameras:</source>
        <translation>Kameras:</translation>
    </message>
    <message>
        <source>Real cameras</source>
        <translation>Echte Kameras</translation>
    </message>
    <message>
        <source>Real cameras + test pattern (GStreamer)</source>
        <translation>Echte Kameras + Testbild (GStreamer)</translation>
    </message>
    <message>
        <source>Virtual cameras</source>
        <translation>Virtuelle Kameras</translation>
    </message>
</context>
<context>
    <name>CoverPickerPage</name>
    <message>
        <source>Start empty (the host calls setDefImage)</source>
        <translation>Leer beginnen (der Host ruft setDefImage auf)</translation>
    </message>
    <message>
        <source>Open the cover picker: pick a featured photo or upload and crop a local picture. The demo closes its dialog when the picker reports OK or Cancel.</source>
        <translation>Öffnen Sie die Titelbildauswahl: Wählen Sie ein empfohlenes Foto oder laden Sie ein eigenes Bild hoch und schneiden Sie es zu. Die Demo schließt ihren Dialog, sobald die Auswahl OK oder Abbruch meldet.</translation>
    </message>
    <message>
        <source>Cover: featured photos and local upload</source>
        <translation>Titelbild: empfohlene Fotos und eigenes Bild</translation>
    </message>
    <message>
        <source>Avatar: local upload only</source>
        <translation>Avatar: nur eigenes Bild</translation>
    </message>
</context>
<context>
    <name>DemoCommandLine</name>
    <message>
        <source>Unexpected argument '%1'.</source>
        <translation>Unerwartetes Argument „%1“.</translation>
    </message>
    <message>
        <source>The user id must be a number above 0, not '%1'.</source>
        <translation>Die Benutzerkennung muss eine Zahl über 0 sein, nicht „%1“.</translation>
    </message>
    <message>
        <source>The camera choice must be real, test or virtual, not '%1'.</source>
        <translation>Die Kamerawahl muss real, test oder virtual sein, nicht „%1“.</translation>
    </message>
    <message>
        <source>Rendering needs all of --type, --input and --output.</source>
        <translation>Zum Rendern werden --type, --input und --output gebraucht.</translation>
    </message>
    <message>
        <source>--screenshot opens windows; it does not go with --output.</source>
        <translation>--screenshot öffnet Fenster; es passt nicht zu --output.</translation>
    </message>
    <message>
        <source>The avatar type must be 0, 1, 2 or 3, not '%1'.</source>
        <translation>Der Avatartyp muss 0, 1, 2 oder 3 sein, nicht „%1“.</translation>
    </message>
    <message>
        <source>--input and --output need a file name.</source>
        <translation>--input und --output brauchen einen Dateinamen.</translation>
    </message>
    <message>
        <source>The output's suffix chooses the format; '%1' names none that can be written (%2).</source>
        <translation>Die Endung der Ausgabedatei wählt das Format; „%1“ nennt keines, das sich schreiben lässt (%2).</translation>
    </message>
    <message>
        <source>--output names the input file '%1'; choose another name.</source>
        <translation>--output nennt die Eingabedatei „%1“; wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>no folder '%1'</source>
        <translation>kein Ordner „%1“</translation>
    </message>
    <message>
        <source>Use --covers or --covers-index, not both.</source>
        <translation>Verwenden Sie --covers oder --covers-index, nicht beides.</translation>
    </message>
    <message>
        <source>The cover index must be an http, https or file address, not '%1'.</source>
        <translation>Der Titelbild-Index muss eine http-, https- oder file-Adresse sein, nicht „%1“.</translation>
    </message>
</context>
<context>
    <name>DemoWindow</name>
    <message>
        <source>AvatarKit demo host</source>
        <translation>AvatarKit-Demo</translation>
    </message>
    <message>
        <source>Host libraries</source>
        <translation>Host-Bibliotheken</translation>
    </message>
    <message>
        <source>Pick a cover from the library.</source>
        <translation>Wählen Sie ein Titelbild aus der Bibliothek.</translation>
    </message>
    <message>
        <source>Picked %1 (%2 × %3)</source>
        <translation>Gewählt: %1 (%2 × %3)</translation>
    </message>
    <message>
        <source>Cover library</source>
        <translation>Titelbilder</translation>
    </message>
    <message>
        <source>The host's tab widget, cover library and warning box, as the module sees them.</source>
        <translation>Reiter, Titelbild-Bibliothek und Warnfenster des Hosts, wie das Modul sie sieht.</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Show the warning box</source>
        <translation>Warnfenster zeigen</translation>
    </message>
    <message>
        <source>Avatar maker</source>
        <translation>Avatar-Editor</translation>
    </message>
    <message>
        <source>Cover picker</source>
        <translation>Titelbildauswahl</translation>
    </message>
</context>
<context>
    <name>HeadlessRender</name>
    <message>
        <source>cannot write the picture</source>
        <translation>das Bild lässt sich nicht schreiben</translation>
    </message>
    <message>
        <source>the avatar maker opened a dialog nobody asked for: %1</source>
        <translation>der Avatar-Editor hat einen Dialog geöffnet, nach dem niemand gefragt hat: %1</translation>
    </message>
    <message>
        <source>the avatar maker takes no picture in its first step</source>
        <translation>der Avatar-Editor nimmt in seinem ersten Schritt kein Bild an</translation>
    </message>
    <message>
        <source>cannot write the picture: that is a folder</source>
        <translation>das Bild lässt sich nicht schreiben: das ist ein Ordner</translation>
    </message>
    <message>
        <source>cannot write the picture: there is no folder %1</source>
        <translation>das Bild lässt sich nicht schreiben: es gibt keinen Ordner %1</translation>
    </message>
    <message>
        <source>cannot write the picture: no permission to write there</source>
        <translation>das Bild lässt sich nicht schreiben: dort darf nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>ReceivedPicture</name>
    <message>
        <source>Save as PNG…</source>
        <translation>Als PNG speichern…</translation>
    </message>
    <message>
        <source>Make it my avatar</source>
        <translation>Als meinen Avatar verwenden</translation>
    </message>
    <message>
        <source>Nothing received yet.</source>
        <translation>Noch nichts erhalten.</translation>
    </message>
    <message>
        <source>%1: OK pressed, but there is no picture.</source>
        <translation>%1: OK gedrückt, aber es gibt kein Bild.</translation>
    </message>
    <message>
        <source>%1: received a %2 × %3 picture.</source>
        <translation>%1: Bild mit %2 × %3 Pixeln erhalten.</translation>
    </message>
    <message>
        <source>Picked from the library: %1</source>
        <translation>Aus der Bibliothek gewählt: %1</translation>
    </message>
    <message>
        <source>%1: cancelled; nothing received.</source>
        <translation>%1: abgebrochen; nichts erhalten.</translation>
    </message>
    <message>
        <source>Save the picture</source>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>PNG pictures (*.png)</source>
        <translation>PNG-Bilder (*.png)</translation>
    </message>
    <message>
        <source>Saved to %1.</source>
        <translation>Gespeichert unter %1.</translation>
    </message>
    <message>
        <source>Could not save to %1.</source>
        <translation>Speichern unter %1 nicht möglich.</translation>
    </message>
    <message>
        <source>This is now your avatar: the avatar maker shows it until you pick a picture.</source>
        <translation>Das ist jetzt Ihr Avatar: Der Avatar-Editor zeigt ihn, bis Sie ein Bild wählen.</translation>
    </message>
</context>
</TS>
