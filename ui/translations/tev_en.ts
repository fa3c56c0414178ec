<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>NumKey</name>
    <message>
        <source>Enter PIN</source>
        <translation>Enter PIN</translation>
    </message>
</context>
<context>
    <name>vMainLoader</name>
    <message>
        <source>Initializing, please wait...</source>
        <translation>Starting, please wait...</translation>
    </message>
</context>
<context>
    <name>vmain</name>
    <message>
        <source>Select Interruption</source>
        <translation>Select the event</translation>
    </message>
    <message>
        <source>Select type</source>
        <translation>Entry or leave?</translation>
    </message>
    <message>
        <source>Writing check</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>Authorize</source>
        <translation>Identify yourself</translation>
    </message>
    <message>
        <source>Select Your Group</source>
        <translation>Select your group</translation>
    </message>
    <message>
        <source>Select Your Name</source>
        <translation>Select your name</translation>
    </message>
</context>
<context>
    <name>AttendanceCheckPanel</name>
    <message>
        <source>Delete entrance</source>
        <translation>Delete record</translation>
    </message>
    <message>
        <source>Saldo:</source>
        <translation>Balance:</translation>
    </message>
</context>
<context>
    <name>AttendanceIdentPanel</name>
    <message>
        <source>Place your card on card reader</source>
        <translation>Place your card on the card reader</translation>
    </message>
</context>
</TS>
