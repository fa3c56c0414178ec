<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sk_SK">
<context>
    <name>ManagerPreruseni</name>
    <message>
        <source>entry</source>
        <translation>príchod</translation>
    </message>
    <message>
        <source>leave</source>
        <translation>odchod</translation>
    </message>
</context>
<context>
    <name>NumKey</name>
    <message>
        <source>Enter PIN</source>
        <translation>Zadajte PIN</translation>
    </message>
</context>
<context>
    <name>tevSettings</name>
    <message>
        <source>Attendance</source>
        <translation>Dochádzka</translation>
    </message>
</context>
<context>
    <name>vMainLoader</name>
    <message>
        <source>Initializing, please wait...</source>
        <translation>Inicializujem, čakajte prosím...</translation>
    </message>
    <message>
        <source>Attendance</source>
        <translation>Dochádzka</translation>
    </message>
    <message>
        <source>Catering</source>
        <translation>Stravovanie</translation>
    </message>
    <message>
        <source>Production</source>
        <translation>Výroba</translation>
    </message>
    <message>
        <source>SETUP</source>
        <translation>NASTAVENIA</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Verzia:</translation>
    </message>
</context>
<context>
    <name>vmain</name>
    <message>
        <source>NOT RECORDED!</source>
        <translation>NEZAPÍSANÉ!</translation>
    </message>
    <message>
        <source>Use your card</source>
        <translation>Priložte kartu</translation>
    </message>
    <message>
        <source>Authorize</source>
        <translation>Overenie totožnosti</translation>
    </message>
    <message>
        <source>Select Your Group</source>
        <translation>Vyberte svoju skupinu</translation>
    </message>
    <message>
        <source>Select Your Name</source>
        <translation>Vyberte svoje meno</translation>
    </message>
    <message>
        <source>Select Interruption</source>
        <translation>Vyberte prerušenie</translation>
    </message>
    <message>
        <source>Select type</source>
        <translation>Vyberte smer</translation>
    </message>
    <message>
        <source>Writing check</source>
        <translation>Potvrdenie záznamu</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>Príchod</translation>
    </message>
    <message>
        <source>Leave</source>
        <translation>Odchod</translation>
    </message>
    <message>
        <source>Face recognition / QR code</source>
        <translation>Rozpoznanie tváre / QR kód</translation>
    </message>
    <message>
        <source>Face recognition</source>
        <translation>Rozpoznanie tváre</translation>
    </message>
    <message>
        <source>QR code</source>
        <translation>QR kód</translation>
    </message>
    <message>
        <source>Place your card on card reader</source>
        <translation>Priložte kartu k čítačke</translation>
    </message>
    <message>
        <source>Saldo:</source>
        <translation>Saldo:</translation>
    </message>
    <message>
        <source>Delete entrance</source>
        <translation>Vymazať záznam</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
