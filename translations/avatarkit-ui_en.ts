<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Widget</name>
    <message>
        <source>Local image</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>Autodyne</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>Cover Library</source>
        <translation>Library</translation>
    </message>
    <message>
        <source>avatar preview</source>
        <translation>Cover preview</translation>
    </message>
</context>
</TS>
