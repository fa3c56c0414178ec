<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en_US">
<context>
    <name>Window</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;Sprievodca je pripravený na aktualizáciu %1.&lt;/span&gt;&lt;/p&gt;&lt;p&gt;Pre úspešnú aktualizáciu je potrebné pripojenie k internetu.&lt;/p&gt;&lt;p&gt;Pred aktualizáciou je potrebné ukončiť %2.&lt;/p&gt;&lt;p&gt;Aktualizáciu zahájite kliknutím na tlačidlo &amp;quot;Pokračovať&amp;quot;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;The wizard is ready to update %1.&lt;/span&gt;&lt;/p&gt;&lt;p&gt;The update needs an Internet connection.&lt;/p&gt;&lt;p&gt;Close %2 before the update.&lt;/p&gt;&lt;p&gt;Press &amp;quot;Continue&amp;quot; to start the update.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Sprievodca aktualizáciou %1</source>
        <translation>%1 update wizard</translation>
    </message>
    <message>
        <source>Aktualizácia %1</source>
        <translation>Update of %1</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Sprievodca dokončil aktualizáciu %1&lt;br/&gt;pokračujte stlačením tlačidla &amp;quot;Hotovo&amp;quot;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;The wizard has finished the update of %1&lt;br/&gt;press &amp;quot;Done&amp;quot; to go on&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Vytváram zoznam aktualizácií %1 od verzie %2 po verziu %3..</source>
        <translation>Creating the list of updates of %1 from version %2 to version %3..</translation>
    </message>
    <message>
        <source>Inicializujem downloader..</source>
        <translation>Preparing the downloader..</translation>
    </message>
    <message>
        <source>Konrtolujem bežiace procesy..</source>
        <translation>Checking running processes..</translation>
    </message>
    <message>
        <source>Aplikujem aktualizácie..</source>
        <translation>Applying updates..</translation>
    </message>
    <message>
        <source>Neplatný rozsah verzií pre aktualizáciu!</source>
        <translation>Invalid version range for the update!</translation>
    </message>
    <message>
        <source>Zoznam aktualizácií bol vytvorený</source>
        <translation>The list of updates has been created</translation>
    </message>
    <message>
        <source>Zoznam súborov pre stiahnutie je prázdny!</source>
        <translation>The list of files to download is empty!</translation>
    </message>
    <message>
        <source>Sťahujem súbory zo servera..

Dokončené: %1/%2</source>
        <translation>Downloading files from the server..

Completed: %1/%2</translation>
    </message>
    <message>
        <source>Sťahovanie zlyhalo, aktualizácia nemôže pokračovať!

Počet nestiahnutých súborov: %1</source>
        <translation>The download failed, the update cannot go on!

Files not downloaded: %1</translation>
    </message>
    <message>
        <source>Sťahovanie dokončené</source>
        <translation>Download completed</translation>
    </message>
    <message>
        <source>Kontrola procesov zlyhala!</source>
        <translation>The process check failed!</translation>
    </message>
    <message>
        <source>Procesy sú OK</source>
        <translation>The processes are OK</translation>
    </message>
    <message>
        <source>Pred pokračovaním je potrebné ukončiť aplikáciu %1!</source>
        <translation>Close the application %1 before going on!</translation>
    </message>
    <message>
        <source>Pred pokračovaním je potrebné ukončiť aplikácie:
%1</source>
        <translation>Close these applications before going on:
%1</translation>
    </message>
    <message>
        <source>Kontrolujem ZHL službu..</source>
        <translation>Checking the ZHL service..</translation>
    </message>
    <message>
        <source>ZHL služba nieje nainštalovaná</source>
        <translation>The ZHL service is not installed</translation>
    </message>
    <message>
        <source>ZHL služba nieje spustená</source>
        <translation>The ZHL service is not running</translation>
    </message>
    <message>
        <source>Zastavujem ZHL službu..</source>
        <translation>Stopping the ZHL service..</translation>
    </message>
    <message>
        <source>ZHL služba zastavená</source>
        <translation>The ZHL service is stopped</translation>
    </message>
    <message>
        <source>ZHL službu sa nepodarilo zastaviť!</source>
        <translation>The ZHL service could not be stopped!</translation>
    </message>
    <message>
        <source>ZHL službu sa nepodarilo zastaviť, zastavte ju manuálne a potom kliknite na tlačidlo </source>
        <translation>The ZHL service could not be stopped; stop it by hand and then press the button </translation>
    </message>
    <message>
        <source>Pokračovať</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Názov ZHL služby: %1</source>
        <translation>Name of the ZHL service: %1</translation>
    </message>
    <message>
        <source>Zoznam súborov je prázdny!</source>
        <translation>The file list is empty!</translation>
    </message>
    <message>
        <source>Aplikovanie aktualizácií nemôže pokračovať - správca balíkov chýba, alebo je poškodený!</source>
        <translation>The updates cannot be applied - the package program is missing or damaged!</translation>
    </message>
    <message>
        <source>Aplikujem aktualizácie..

Dokončené: %1/%2</source>
        <translation>Applying updates..

Completed: %1/%2</translation>
    </message>
    <message>
        <source>Aplikovanie aktualizácií zlyhalo!</source>
        <translation>Applying the updates failed!</translation>
    </message>
    <message>
        <source>Spúšťam ZHL službu..</source>
        <translation>Starting the ZHL service..</translation>
    </message>
    <message>
        <source>ZHL služba spustená</source>
        <translation>The ZHL service is running</translation>
    </message>
    <message>
        <source>ZHL službu sa nepodarilo spustiť!</source>
        <translation>The ZHL service could not be started!</translation>
    </message>
    <message>
        <source>ZHL službu sa nepodarilo spustiť, spustite ju manuálne a potom kliknite na tlačidlo </source>
        <translation>The ZHL service could not be started; start it by hand and then press the button </translation>
    </message>
    <message>
        <source>OZR Updater</source>
        <translation>OZR Updater</translation>
    </message>
    <message>
        <source>Sprievodca aktualizáciou OZR</source>
        <translation>OZR update wizard</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Hotovo</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Sprievodca dokončil aktualizáciu OZR, &lt;br/&gt;pokračujte stlačením tlačidla &amp;quot;Hotovo&amp;quot;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;The wizard has finished the update of OZR, &lt;br/&gt;press &amp;quot;Done&amp;quot; to go on&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Spustiť program OZR po ukončení sprevodcu</source>
        <translation>Start OZR when the wizard ends</translation>
    </message>
    <message>
        <source>Vykonané aktualizácie:</source>
        <translation>Updates made:</translation>
    </message>
    <message>
        <source>Aktualizácia OZR</source>
        <translation>Update of OZR</translation>
    </message>
    <message>
        <source>vytváram zoznam aktualizácií</source>
        <translation>creating the list of updates</translation>
    </message>
    <message>
        <source>sťahujem aktualizácie zo servera</source>
        <translation>downloading the updates from the server</translation>
    </message>
    <message>
        <source>kontrolujem spustené procesy</source>
        <translation>checking running processes</translation>
    </message>
    <message>
        <source>zastavujem ZHL službu</source>
        <translation>stopping the ZHL service</translation>
    </message>
    <message>
        <source>aplikujem aktualizácie</source>
        <translation>applying the updates</translation>
    </message>
    <message>
        <source>spúšťam ZHL službu</source>
        <translation>starting the ZHL service</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;Sprievodca je pripravený na aktualizáciu OZR.&lt;/span&gt;&lt;/p&gt;&lt;p&gt;Pre úspešnú aktualizáciu je potrebné pripojenie k internetu. &lt;/p&gt;&lt;p&gt;Pred aktualizáciou je potrebné ukončiť OZR.&lt;/p&gt;&lt;p&gt;Aktualizáciu zahájite kliknutím na tlačidlo &amp;quot;Pokračovať&amp;quot;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;The wizard is ready to update OZR.&lt;/span&gt;&lt;/p&gt;&lt;p&gt;The update needs an Internet connection.&lt;/p&gt;&lt;p&gt;Close OZR before the update.&lt;/p&gt;&lt;p&gt;Press &amp;quot;Continue&amp;quot; to start the update.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Podpora</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>modul a verzie môžu obsahovať len písmená, číslice, ".", "_" a "-"</source>
        <translation>the module and the versions may hold only letters, digits, ".", "_" and "-"</translation>
    </message>
    <message>
        <source>súbor %1 neexistuje</source>
        <translation>the file %1 does not exist</translation>
    </message>
    <message>
        <source>súbor %1 sa nedá čítať</source>
        <translation>the file %1 cannot be read</translation>
    </message>
    <message>
        <source>súbor je prázdny</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <source>súbor nie je platný JSON (%1 na pozícii %2)</source>
        <translation>the file is not valid JSON (%1 at position %2)</translation>
    </message>
    <message>
        <source>chýba v ňom zoznam "updates"</source>
        <translation>it has no "updates" list</translation>
    </message>
    <message>
        <source>neobsahuje žiadnu aktualizáciu, ktorú by bolo možné vykonať</source>
        <translation>it holds no update that can be carried out</translation>
    </message>
    <message>
        <source>Popis aktualizácie sa nedá použiť: %1</source>
        <translation>The update description cannot be used: %1</translation>
    </message>
    <message>
        <source>Spustiť program %1 po ukončení sprevodcu</source>
        <translation>Start %1 when the wizard ends</translation>
    </message>
    <message>
        <source>Skúsiť znova</source>
        <translation>Try again</translation>
    </message>
    <message>
        <source>Zoznam aktualizácií sa nepodarilo vytvoriť!</source>
        <translation>The list of updates could not be created!</translation>
    </message>
    <message>
        <source>Veľkosť súboru nesúhlasí so zoznamom aktualizácií.</source>
        <translation>The file's size does not match the list of updates.</translation>
    </message>
    <message>
        <source>Kontrolný súčet nesúhlasí, súbor bol poškodený alebo zmenený.</source>
        <translation>Checksum mismatch: the file was damaged or changed.</translation>
    </message>
    <message>
        <source>Zoznam aktualizácií neuvádza kontrolný súčet súboru.</source>
        <translation>The list of updates gives no checksum for the file.</translation>
    </message>
    <message>
        <source>Adresa nie je povolená (len https).</source>
        <translation>The address is not allowed (https only).</translation>
    </message>
    <message>
        <source>Server nemá dôveryhodný certifikát: %1</source>
        <translation>Server certificate refused: %1</translation>
    </message>
    <message>
        <source>Server neodpovedal do %1 s.</source>
        <translation>The server did not answer within %1 s.</translation>
    </message>
    <message>
        <source>Server neposlal žiadne dáta.</source>
        <translation>The server sent no data.</translation>
    </message>
    <message>
        <source>Server žiadosť odmietol: %1</source>
        <translation>Refused by the server: %1</translation>
    </message>
    <message>
        <source>presmerovanie sa nesleduje</source>
        <translation>redirection not followed</translation>
    </message>
    <message>
        <source>Súbor sa nedá uložiť do dočasného priečinka.</source>
        <translation>The file cannot be saved in the temporary folder.</translation>
    </message>
    <message>
        <source>Nedá sa pripojiť k serveru %1 (%2).</source>
        <translation>Cannot connect to the server %1 (%2).</translation>
    </message>
    <message>
        <source>Chyba siete %1: %2</source>
        <translation>Network error %1: %2</translation>
    </message>
</context>
</TS>