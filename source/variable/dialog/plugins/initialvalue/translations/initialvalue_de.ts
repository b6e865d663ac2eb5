<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: MIT -->
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>QObject</name>
    <message>
        <source>Initial Value</source>
        <translation>Anfangswert</translation>
    </message>
    <message>
        <source>Initial value editor</source>
        <translation>Anfangswert-Editor</translation>
    </message>
</context>
<context>
    <name>tl::variable::dialog::plugins::_AnalogPane</name>
    <message>
        <source>Double value</source>
        <translation>Gleitkommawert</translation>
    </message>
</context>
<context>
    <name>tl::variable::dialog::plugins::_BitArrayPane</name>
    <message>
        <source>Bit array value</source>
        <translation>Bitfeldwert</translation>
    </message>
    <message>
        <source>0x and up to eight hexadecimal digits</source>
        <translation>0x und bis zu acht Hexadezimalziffern</translation>
    </message>
</context>
<context>
    <name>tl::variable::dialog::plugins::_BooleanPane</name>
    <message>
        <source>Boolean value</source>
        <translation>Boolescher Wert</translation>
    </message>
</context>
<context>
    <name>tl::variable::dialog::plugins::_StringPane</name>
    <message>
        <source>String value</source>
        <translation>Zeichenkettenwert</translation>
    </message>
</context>
</TS>
