<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>korvane::MainWindow</name>
    <message numerus="yes">
        <source>%n command(s) recorded</source>
        <translation>
            <numerusform>%n command recorded</numerusform>
            <numerusform>%n commands recorded</numerusform>
        </translation>
    </message>
</context>
</TS>
