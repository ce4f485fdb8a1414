<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>korvane::MainWindow</name>
    <message numerus="yes">
        <source>%Ln command(s) recorded</source>
        <translation>
            <numerusform>%Ln command recorded</numerusform>
            <numerusform>%Ln commands recorded</numerusform>
        </translation>
    </message>
</context>
</TS>
