<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: MIT -->
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>tl::host::PropertiesDialog</name>
    <message>
        <source>Double (1)</source>
        <translation>Gleitkommazahl (1)</translation>
    </message>
    <message>
        <source>32-bit bit array (7)</source>
        <translation>32-Bit-Bitfeld (7)</translation>
    </message>
    <message>
        <source>32-bit bit array (13)</source>
        <translation>32-Bit-Bitfeld (13)</translation>
    </message>
    <message>
        <source>Boolean (10)</source>
        <translation>Boolescher Wert (10)</translation>
    </message>
    <message>
        <source>String (11)</source>
        <translation>Zeichenkette (11)</translation>
    </message>
    <message>
        <source>Unsupported type (5)</source>
        <translation>Nicht unterstützter Typ (5)</translation>
    </message>
    <message>
        <source>Shared Variable Properties - %1</source>
        <translation>Eigenschaften der gemeinsamen Variablen - %1</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>&amp;Use initial value</source>
        <translation>Anfangswert &amp;verwenden</translation>
    </message>
    <message>
        <source>Variable:</source>
        <translation>Variable:</translation>
    </message>
    <message>
        <source>&amp;Data type:</source>
        <translation>&amp;Datentyp:</translation>
    </message>
    <message>
        <source>Help asked for topic &quot;%1&quot; of help file &quot;%2&quot;.</source>
        <translation>Hilfe angefordert: Thema „%1“ der Hilfedatei „%2“.</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>Abbre&amp;chen</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>Ü&amp;bernehmen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Type code %1</source>
        <translation>Typcode %1</translation>
    </message>
    <message>
        <source>Applied.</source>
        <translation>Übernommen.</translation>
    </message>
    <message>
        <source>Applied, but not saved.</source>
        <translation>Übernommen, aber nicht gespeichert.</translation>
    </message>
    <message>
        <source>Applied and saved to %1.</source>
        <translation>Übernommen und in %1 gespeichert.</translation>
    </message>
    <message>
        <source>The help topic could not be shown.</source>
        <translation>Das Hilfethema konnte nicht angezeigt werden.</translation>
    </message>
</context>
<context>
    <name>tl::host::VariableFile</name>
    <message>
        <source>could not save %1: %2</source>
        <translation>%1 konnte nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>the file holds %1 bytes; a variable file is at most 16 MiB</source>
        <translation>die Datei enthält %1 Bytes; eine Variablendatei ist höchstens 16 MiB groß</translation>
    </message>
    <message>
        <source>the file is larger than 16 MiB</source>
        <translation>die Datei ist größer als 16 MiB</translation>
    </message>
    <message>
        <source>not JSON (%1 at offset %2)</source>
        <translation>kein JSON (%1 bei Position %2)</translation>
    </message>
    <message>
        <source>the top level is not an object</source>
        <translation>die oberste Ebene ist kein Objekt</translation>
    </message>
    <message>
        <source>&quot;name&quot; must be a string</source>
        <translation>„name“ muss eine Zeichenkette sein</translation>
    </message>
    <message>
        <source>&quot;dataType&quot; must be a whole number from 0 to 65535</source>
        <translation>„dataType“ muss eine ganze Zahl von 0 bis 65535 sein</translation>
    </message>
    <message>
        <source>&quot;properties&quot; must be an object</source>
        <translation>„properties“ muss ein Objekt sein</translation>
    </message>
    <message>
        <source>property &quot;%1&quot; must be a string</source>
        <translation>die Eigenschaft „%1“ muss eine Zeichenkette sein</translation>
    </message>
    <message>
        <source>&quot;enabledFeatures&quot; must be a list</source>
        <translation>„enabledFeatures“ muss eine Liste sein</translation>
    </message>
    <message>
        <source>&quot;enabledFeatures&quot; must hold strings</source>
        <translation>„enabledFeatures“ darf nur Zeichenketten enthalten</translation>
    </message>
    <message>
        <source>not JSON</source>
        <translation>kein JSON</translation>
    </message>
</context>
<context>
    <name>tl::host::PluginModule</name>
    <message>
        <source>cannot load page module %1: %2 (error %3)</source>
        <translation>das Seitenmodul %1 kann nicht geladen werden: %2 (Fehler %3)</translation>
    </message>
    <message>
        <source>page module %1 has no entry point GetInterface: %2</source>
        <translation>das Seitenmodul %1 hat keinen Einsprungpunkt GetInterface: %2</translation>
    </message>
    <message>
        <source>the module offers no page interface</source>
        <translation>das Modul bietet keine Seitenschnittstelle</translation>
    </message>
</context>
<context>
    <name>tlhost</name>
    <message>
        <source>Properties dialog for one shared variable, with the Initial Value page.</source>
        <translation>Eigenschaftendialog für eine gemeinsame Variable, mit der Seite „Anfangswert“.</translation>
    </message>
    <message>
        <source>JSON file of the variable; Apply saves to it.</source>
        <translation>JSON-Datei der Variablen; „Übernehmen“ speichert in sie.</translation>
    </message>
    <message>
        <source>Page module to load (default: %1 from tlhost&apos;s folder).</source>
        <translation>Zu ladendes Seitenmodul (Vorgabe: %1 vom Ordner von tlhost aus).</translation>
    </message>
    <message>
        <source>Change the data type to this code first.</source>
        <translation>Zuerst den Datentyp auf diesen Code ändern.</translation>
    </message>
    <message>
        <source>Tick or clear &quot;Use initial value&quot; (yes/no).</source>
        <translation>„Anfangswert verwenden“ ankreuzen oder löschen (yes/no).</translation>
    </message>
    <message>
        <source>Type this value into the page&apos;s editor.</source>
        <translation>Diesen Wert in den Editor der Seite eingeben.</translation>
    </message>
    <message>
        <source>Press Apply, then exit.</source>
        <translation>„Übernehmen“ drücken, dann beenden.</translation>
    </message>
    <message>
        <source>Press Help, then exit.</source>
        <translation>„Hilfe“ drücken, dann beenden.</translation>
    </message>
    <message>
        <source>Act as the manager application.</source>
        <translation>Als Verwaltungsanwendung auftreten.</translation>
    </message>
    <message>
        <source>Save a picture of the dialog, then exit.</source>
        <translation>Ein Bild des Dialogs speichern, dann beenden.</translation>
    </message>
    <message>
        <source>Print the stored initial value and feature state, then exit.</source>
        <translation>Den gespeicherten Anfangswert und den Zustand der Funktion ausgeben, dann beenden.</translation>
    </message>
    <message>
        <source>give at most one variable file</source>
        <translation>höchstens eine Variablendatei angeben</translation>
    </message>
    <message>
        <source>no page module at %1 (give one with --page-module)</source>
        <translation>kein Seitenmodul unter %1 (eines mit --page-module angeben)</translation>
    </message>
    <message>
        <source>--type takes a code from 0 to 65535</source>
        <translation>--type erwartet einen Code von 0 bis 65535</translation>
    </message>
    <message>
        <source>--use takes yes or no</source>
        <translation>--use erwartet yes oder no</translation>
    </message>
    <message>
        <source>the page shows no editor</source>
        <translation>die Seite zeigt keinen Editor</translation>
    </message>
    <message>
        <source>a Boolean value is true or false</source>
        <translation>ein boolescher Wert ist true oder false</translation>
    </message>
    <message>
        <source>the editor does not accept &quot;%1&quot;</source>
        <translation>der Editor nimmt „%1“ nicht an</translation>
    </message>
    <message>
        <source>the page&apos;s editor is of an unknown kind</source>
        <translation>der Editor der Seite ist von unbekannter Art</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
</context>
</TS>
