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
    <name>tl::variable::dialog::plugins::HexSpinBox</name>
    <message>
        <source>Type up to eight hexadecimal digits (0-9, a-f) after 0x.</source>
        <translation>Nach 0x bis zu acht Hexadezimalziffern (0-9, a-f) eingeben.</translation>
    </message>
</context>
<context>
    <name>tl::variable::dialog::plugins::_AnalogPane</name>
    <message>
        <source>Double value</source>
        <translation>Gleitkommawert</translation>
    </message>
    <message>
        <source>Initial value (double)</source>
        <translation>Anfangswert (Gleitkommazahl)</translation>
    </message>
    <message>
        <source>Type digits, with &quot;%1&quot; before at most %2 decimals and no digit grouping.</source>
        <translation>Ziffern eingeben, mit „%1“ vor höchstens %2 Nachkommastellen und ohne Zifferngruppierung.</translation>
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
    <message>
        <source>Initial value (bit array)</source>
        <translation>Anfangswert (Bitfeld)</translation>
    </message>
</context>
<context>
    <name>tl::variable::dialog::plugins::_BooleanPane</name>
    <message>
        <source>Boolean value</source>
        <translation>Boolescher Wert</translation>
    </message>
    <message>
        <source>Initial value (Boolean)</source>
        <translation>Anfangswert (Boolesch)</translation>
    </message>
</context>
<context>
    <name>tl::variable::dialog::plugins::_StringPane</name>
    <message>
        <source>String value</source>
        <translation>Zeichenkettenwert</translation>
    </message>
    <message>
        <source>Initial value (string)</source>
        <translation>Anfangswert (Zeichenkette)</translation>
    </message>
</context>
</TS>
