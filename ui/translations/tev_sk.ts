<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sk_SK">
<context>
    <name>MainWindow</name>
    <message>
        <source>Starting...</source>
        <translation>Spúšťam...</translation>
    </message>
</context>
</TS>
