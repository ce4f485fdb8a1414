<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>korvane::HistoryDeleter</name>
    <message numerus="yes">
        <source>Delete %n command(s) from history?</source>
        <translation>
            <numerusform>Delete %n command from history?</numerusform>
            <numerusform>Delete %n commands from history?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>This command was also run %n more time(s). You can’t undo this action.</source>
        <translation>
            <numerusform>This command was also run %n more time. You can’t undo this action.</numerusform>
            <numerusform>This command was also run %n more times. You can’t undo this action.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>These commands were also run %n more time(s) in total. You can’t undo this action.</source>
        <translation>
            <numerusform>These commands were also run %n more time in total. You can’t undo this action.</numerusform>
            <numerusform>These commands were also run %n more times in total. You can’t undo this action.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>korvane::ReviewStoredDataViewModel</name>
    <message numerus="yes">
        <source>Found %n run(s) that match the exclusion expression</source>
        <translation>
            <numerusform>Found %n run that matches the exclusion expression</numerusform>
            <numerusform>Found %n runs that match the exclusion expression</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n run(s) could not be checked: the exclusion expression took too long on them. They are not listed and are not deleted.</source>
        <translation>
            <numerusform>%n run could not be checked: the exclusion expression took too long on it. It is not listed and is not deleted.</numerusform>
            <numerusform>%n runs could not be checked: the exclusion expression took too long on them. They are not listed and are not deleted.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>korvane::FindSecretsViewModel</name>
    <message numerus="yes">
        <source>%n run(s)</source>
        <translation>
            <numerusform>%n run</numerusform>
            <numerusform>%n runs</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete every run of %n command(s)?</source>
        <translation>
            <numerusform>Delete every run of %n command?</numerusform>
            <numerusform>Delete every run of %n commands?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>korvane::SidebarModel</name>
    <message numerus="yes">
        <source>Erase %Ln notebook(s) permanently?</source>
        <translation>
            <numerusform>Erase %Ln notebook permanently?</numerusform>
            <numerusform>Erase %Ln notebooks permanently?</numerusform>
        </translation>
    </message>
</context>
</TS>
