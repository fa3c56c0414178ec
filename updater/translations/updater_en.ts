<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en_US">
<context>
    <name>Window</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;Sprievodca je pripravený na aktualizáciu %1.&lt;/span&gt;&lt;/p&gt;&lt;p&gt;Pre úspešnú aktualizáciu je potrebné pripojenie k internetu.&lt;/p&gt;&lt;p&gt;Pred aktualizáciou je potrebné ukončiť %2.&lt;/p&gt;&lt;p&gt;Aktualizáciu zahájite kliknutím na tlačidlo &amp;quot;Pokračovať&amp;quot;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;The wizard is ready to update %1.&lt;/span&gt;&lt;/p&gt;&lt;p&gt;The update needs an Internet connection.&lt;/p&gt;&lt;p&gt;Close %2 before updating.&lt;/p&gt;&lt;p&gt;Press &amp;quot;Continue&amp;quot; to start the update.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Sprievodca aktualizáciou %1</source>
        <translation>%1 update wizard</translation>
    </message>
    <message>
        <source>Aktualizácia %1</source>
        <translation>Updating %1</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Sprievodca dokončil aktualizáciu %1&lt;br/&gt;pokračujte stlačením tlačidla &amp;quot;Hotovo&amp;quot;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;The wizard has finished updating %1.&lt;br/&gt;Press &amp;quot;Done&amp;quot; to continue.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Vytváram zoznam aktualizácií %1 od verzie %2 po verziu %3..</source>
        <translation>Building the update list for %1 from version %2 to %3...</translation>
    </message>
    <message>
        <source>Inicializujem downloader..</source>
        <translation>Preparing the download...</translation>
    </message>
    <message>
        <source>Konrtolujem bežiace procesy..</source>
        <translation>Checking running processes...</translation>
    </message>
    <message>
        <source>Aplikujem aktualizácie..</source>
        <translation>Applying updates...</translation>
    </message>
    <message>
        <source>Neplatný rozsah verzií pre aktualizáciu!</source>
        <translation>Invalid version range for the update!</translation>
    </message>
    <message>
        <source>Zoznam aktualizácií bol vytvorený</source>
        <translation>Update list created</translation>
    </message>
    <message>
        <source>Zoznam súborov pre stiahnutie je prázdny!</source>
        <translation>There are no files to download!</translation>
    </message>
    <message>
        <source>Sťahujem súbory zo servera..

Dokončené: %1/%2</source>
        <translation>Downloading files from the server...

Completed: %1/%2</translation>
    </message>
    <message>
        <source>Sťahovanie zlyhalo, aktualizácia nemôže pokračovať!

Počet nestiahnutých súborov: %1</source>
        <translation>The download failed; the update cannot continue!

Files not downloaded: %1</translation>
    </message>
    <message>
        <source>Sťahovanie dokončené</source>
        <translation>Download complete</translation>
    </message>
    <message>
        <source>Kontrola procesov zlyhala!</source>
        <translation>The process check failed!</translation>
    </message>
    <message>
        <source>Procesy sú OK</source>
        <translation>No blocking processes are running</translation>
    </message>
    <message>
        <source>Pred pokračovaním je potrebné ukončiť aplikáciu %1!</source>
        <translation>Close %1 before continuing!</translation>
    </message>
    <message>
        <source>Pred pokračovaním je potrebné ukončiť aplikácie:
%1</source>
        <translation>Close these applications before continuing:
%1</translation>
    </message>
    <message>
        <source>Kontrolujem ZHL službu..</source>
        <translation>Checking the ZHL service...</translation>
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
        <translation>Stopping the ZHL service...</translation>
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
        <translation>The ZHL service could not be stopped. Stop it manually, then press </translation>
    </message>
    <message>
        <source>Pokračovať</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Názov ZHL služby: %1</source>
        <translation>ZHL service name: %1</translation>
    </message>
    <message>
        <source>Zoznam súborov je prázdny!</source>
        <translation>The file list is empty!</translation>
    </message>
    <message>
        <source>Aplikovanie aktualizácií nemôže pokračovať - správca balíkov chýba, alebo je poškodený!</source>
        <translation>The updates cannot be applied: the package tool is missing or damaged!</translation>
    </message>
    <message>
        <source>Aplikujem aktualizácie..

Dokončené: %1/%2</source>
        <translation>Applying updates...

Completed: %1/%2</translation>
    </message>
    <message>
        <source>Aplikovanie aktualizácií zlyhalo!</source>
        <translation>The updates could not be applied!</translation>
    </message>
    <message>
        <source>Spúšťam ZHL službu..</source>
        <translation>Starting the ZHL service...</translation>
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
        <translation>The ZHL service could not be started. Start it manually, then press </translation>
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
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;The wizard has finished updating OZR.&lt;br/&gt;Press &amp;quot;Done&amp;quot; to continue.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Spustiť program OZR po ukončení sprevodcu</source>
        <translation>Start OZR when the wizard ends</translation>
    </message>
    <message>
        <source>Vykonané aktualizácie:</source>
        <translation>Updates applied:</translation>
    </message>
    <message>
        <source>Aktualizácia OZR</source>
        <translation>Updating OZR</translation>
    </message>
    <message>
        <source>vytváram zoznam aktualizácií</source>
        <translation>building the update list</translation>
    </message>
    <message>
        <source>sťahujem aktualizácie zo servera</source>
        <translation>downloading updates from the server</translation>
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
        <translation>applying updates</translation>
    </message>
    <message>
        <source>spúšťam ZHL službu</source>
        <translation>starting the ZHL service</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;Sprievodca je pripravený na aktualizáciu OZR.&lt;/span&gt;&lt;/p&gt;&lt;p&gt;Pre úspešnú aktualizáciu je potrebné pripojenie k internetu. &lt;/p&gt;&lt;p&gt;Pred aktualizáciou je potrebné ukončiť OZR.&lt;/p&gt;&lt;p&gt;Aktualizáciu zahájite kliknutím na tlačidlo &amp;quot;Pokračovať&amp;quot;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;The wizard is ready to update OZR.&lt;/span&gt;&lt;/p&gt;&lt;p&gt;The update needs an Internet connection.&lt;/p&gt;&lt;p&gt;Close OZR before updating.&lt;/p&gt;&lt;p&gt;Press &amp;quot;Continue&amp;quot; to start the update.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Podpora</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>modul a verzie môžu obsahovať len písmená, číslice, ".", "_" a "-"</source>
        <translation>the module and versions may contain only letters, digits, ".", "_" and "-"</translation>
    </message>
    <message>
        <source>súbor %1 neexistuje</source>
        <translation>file %1 does not exist</translation>
    </message>
    <message>
        <source>súbor %1 sa nedá čítať</source>
        <translation>file %1 cannot be read</translation>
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
        <translation>the "updates" list is missing</translation>
    </message>
    <message>
        <source>neobsahuje žiadnu aktualizáciu, ktorú by bolo možné vykonať</source>
        <translation>it contains no update that can be applied</translation>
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
        <translation>The update list could not be created!</translation>
    </message>
    <message>
        <source>Veľkosť súboru nesúhlasí so zoznamom aktualizácií.</source>
        <translation>The file size does not match the update list.</translation>
    </message>
    <message>
        <source>Kontrolný súčet nesúhlasí, súbor bol poškodený alebo zmenený.</source>
        <translation>Checksum mismatch: the file was damaged or changed.</translation>
    </message>
    <message>
        <source>Zoznam aktualizácií neuvádza kontrolný súčet súboru.</source>
        <translation>The update list has no checksum for the file.</translation>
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
        <translation>redirects are not followed</translation>
    </message>
    <message>
        <source>Súbor sa nedá uložiť do dočasného priečinka.</source>
        <translation>The file cannot be saved in the temporary folder.</translation>
    </message>
    <message>
        <source>Balík %1 bol odmietnutý: %2</source>
        <translation>Package %1 was refused: %2</translation>
    </message>
    <message>
        <source>Nový priečinok programu sa nedá pripraviť: %1</source>
        <translation>The new program folder cannot be prepared: %1</translation>
    </message>
    <message>
        <source>Balík %1 sa nedá rozbaliť (7-Zip skončil s kódom %2).</source>
        <translation>Package %1 cannot be unpacked (7-Zip ended with code %2).</translation>
    </message>
    <message>
        <source>Balík %1 sa nedá rozbaliť: %2</source>
        <translation>Package %1 cannot be unpacked: %2</translation>
    </message>
    <message>
        <source>Rozbaľovanie balíka %1 neskončilo do %2 s.</source>
        <translation>Unpacking package %1 did not end within %2 s.</translation>
    </message>
    <message>
        <source>Správca balíkov sa nedá spustiť.</source>
        <translation>The package tool cannot be started.</translation>
    </message>
    <message>
        <source>Balík %1 sa nezhoduje s priečinkom programu: %2</source>
        <translation>Package %1 does not fit the program folder: %2</translation>
    </message>
    <message>
        <source>Nový priečinok programu sa nedá uložiť: %1</source>
        <translation>The new program folder cannot be put in place: %1</translation>
    </message>
    <message>
        <source>Stránku podpory sa nepodarilo otvoriť. Adresa: %1</source>
        <translation>The support page could not be opened. Address: %1</translation>
    </message>
    <message>
        <source>Server poslal zoznam aktualizácií, ktorý sa nedá prečítať.</source>
        <translation>The server sent an update list that cannot be read.</translation>
    </message>
    <message>
        <source>spojenie TLS sa nepodarilo nadviazať</source>
        <translation>the TLS connection could not be made</translation>
    </message>
    <message>
        <source>Nedá sa pripojiť k serveru %1: spojenie odmietol.</source>
        <translation>Cannot connect to server %1: it refused the connection.</translation>
    </message>
    <message>
        <source>Nedá sa pripojiť k serveru %1: taký server sa nenašiel.</source>
        <translation>Cannot connect to server %1: no such server was found.</translation>
    </message>
    <message>
        <source>Prenos zo servera %1 bol prerušený: server ukončil spojenie pred koncom.</source>
        <translation>The transfer from server %1 was cut off: the server closed the connection before the end.</translation>
    </message>
    <message>
        <source>Sieť nie je dostupná.</source>
        <translation>The network is not available.</translation>
    </message>
    <message>
        <source>Proxy server nesprostredkoval spojenie (chyba %1).</source>
        <translation>The proxy server did not make the connection (error %1).</translation>
    </message>
    <message>
        <source>Nedá sa pripojiť k serveru %1 (chyba siete %2).</source>
        <translation>Cannot connect to server %1 (network error %2).</translation>
    </message>
    <message>
        <source>Chyba siete %1.</source>
        <translation>Network error %1.</translation>
    </message>
    <message>
        <source>certifikát podpísal server sám sebe</source>
        <translation>the certificate is self-signed</translation>
    </message>
    <message>
        <source>certifikát patrí inému serveru</source>
        <translation>the certificate belongs to another server</translation>
    </message>
    <message>
        <source>platnosť certifikátu skončila</source>
        <translation>the certificate has expired</translation>
    </message>
    <message>
        <source>certifikát ešte nie je platný</source>
        <translation>the certificate is not yet valid</translation>
    </message>
    <message>
        <source>certifikát bol zrušený</source>
        <translation>the certificate was revoked</translation>
    </message>
    <message>
        <source>vydavateľ certifikátu nie je dôveryhodný</source>
        <translation>the certificate's issuer is not trusted</translation>
    </message>
    <message>
        <source>certifikát sa nedá overiť (%1)</source>
        <translation>the certificate cannot be verified (%1)</translation>
    </message>
    <message>
        <source>Z priečinka programu ešte bežia programy: %1</source>
        <translation>Programs still run from the program folder: %1</translation>
    </message>
    <message>
        <source>zoznam obsahu balíka sa nedá prečítať (7-Zip skončil s kódom %1)</source>
        <translation>the package's list of contents cannot be read (7-Zip ended with code %1)</translation>
    </message>
    <message>
        <source>zoznam obsahu balíka sa nedá prečítať (7-Zip neskončil včas)</source>
        <translation>the package's list of contents cannot be read (7-Zip did not end in time)</translation>
    </message>
    <message>
        <source>v ceste je súbor, kde má byť priečinok: </source>
        <translation>a file is where a folder goes: </translation>
    </message>
    <message>
        <source>v ceste je priečinok, kde má byť súbor: </source>
        <translation>a folder is where a file goes: </translation>
    </message>
    <message>
        <source>absolútna cesta: </source>
        <translation>absolute path: </translation>
    </message>
    <message>
        <source>cesta vedie mimo priečinka: </source>
        <translation>the path leads out of the folder: </translation>
    </message>
    <message>
        <source>odkaz v balíku</source>
        <translation>a link in the package</translation>
    </message>
    <message>
        <source>rozbalil sa odkaz: </source>
        <translation>a link was unpacked: </translation>
    </message>
    <message>
        <source>nie je v zozname obsahu: </source>
        <translation>not in the list of contents: </translation>
    </message>
    <message>
        <source>nerozbalilo sa: </source>
        <translation>not unpacked: </translation>
    </message>
    <message>
        <source>nie je obyčajný súbor: </source>
        <translation>not a plain file: </translation>
    </message>
    <message>
        <source>iná veľkosť než v zozname obsahu: </source>
        <translation>another size than in the list of contents: </translation>
    </message>
    <message>
        <source>balík nemá zoznam obsahu</source>
        <translation>the package has no list of contents</translation>
    </message>
    <message>
        <source>Sťahovanie zlyhalo, aktualizácia nemôže pokračovať!</source>
        <translation>The download failed, the update cannot go on!</translation>
    </message>
    <message>
        <source>Aktualizácia bola odmietnutá: zoznam aktualizácií vedie k verzii %1, ktorá je nižšia ako nainštalovaná %2.</source>
        <translation>The update was refused: the list of updates leads to version %1, lower than the installed %2.</translation>
    </message>
    <message>
        <source>Aktualizácia bola odmietnutá: zoznam aktualizácií nezačína hneď za nainštalovanou verziou %2, uvádza verziu %1.</source>
        <translation>The update was refused: the list of updates does not start right after the installed version %2, it lists version %1.</translation>
    </message>
</context>
<context>
    <name>RootUpdateSettings</name>
    <message>
        <source>súbor nastavení aktualizácií %1 nie je obyčajný súbor</source>
        <translation>the update settings file %1 is no regular file</translation>
    </message>
    <message>
        <source>súbor nastavení aktualizácií %1 nepatrí správcovi systému (root)</source>
        <translation>the update settings file %1 does not belong to the system administrator (root)</translation>
    </message>
    <message>
        <source>do súboru nastavení aktualizácií %1 môže zapisovať aj niekto iný než správca systému</source>
        <translation>others than the system administrator may write the update settings file %1</translation>
    </message>
    <message>
        <source>do priečinka súboru nastavení aktualizácií %1 môže zapisovať aj niekto iný než správca systému</source>
        <translation>others than the system administrator may write the folder of the update settings file %1</translation>
    </message>
    <message>
        <source>súbor nastavení aktualizácií %1 je príliš veľký</source>
        <translation>the update settings file %1 is too large</translation>
    </message>
    <message>
        <source>súbor nastavení aktualizácií %1 sa nedá čítať</source>
        <translation>the update settings file %1 cannot be read</translation>
    </message>
</context>
<context>
    <name>StagedSwitch</name>
    <message>
        <source>Požiadavku na výmenu priečinka programu sa nepodarilo zapísať do %1.</source>
        <translation>The request to switch the program folder could not be written into %1.</translation>
    </message>
    <message>
        <source>Príkaz na výmenu priečinka programu nie je nastavený.</source>
        <translation>No command to switch the program folder is set.</translation>
    </message>
    <message>
        <source>Príkaz na výmenu priečinka programu sa nedá spustiť: %1</source>
        <translation>The command that switches the program folder cannot be started: %1</translation>
    </message>
    <message>
        <source>Výmena priečinka programu neskončila do %1 s.</source>
        <translation>The switch of the program folder did not end within %1 s.</translation>
    </message>
    <message>
        <source>Výmena priečinka programu skončila bez výsledku (kód %1).</source>
        <translation>The switch of the program folder ended without a result (code %1).</translation>
    </message>
    <message>
        <source>nastavenia aktualizácií sa nedajú použiť</source>
        <translation>the update settings cannot be used</translation>
    </message>
    <message>
        <source>požiadavka na aktualizáciu sa nedá použiť</source>
        <translation>the update request cannot be used</translation>
    </message>
    <message>
        <source>návrat k staršej verzii nie je dovolený</source>
        <translation>going back to an older version is not allowed</translation>
    </message>
    <message>
        <source>priečinok programu patrí inému modulu</source>
        <translation>the program folder belongs to another module</translation>
    </message>
    <message>
        <source>aktualizácia nezačína od nainštalovanej verzie</source>
        <translation>the update does not start from the installed version</translation>
    </message>
    <message>
        <source>nainštalovaná verzia nie je známa, preinštalujte balík</source>
        <translation>the installed version is not known, reinstall the package</translation>
    </message>
    <message>
        <source>práve beží iná aktualizácia alebo návrat k predchádzajúcej verzii</source>
        <translation>another update or a rollback is running right now</translation>
    </message>
    <message>
        <source>iný proces zmenil nový priečinok programu počas aktualizácie</source>
        <translation>another process changed the new program folder during the update</translation>
    </message>
    <message>
        <source>zoznam aktualizácií zo servera sa nepodarilo získať</source>
        <translation>the list of updates could not be had from the server</translation>
    </message>
    <message>
        <source>stiahnutý balík nie je v zozname aktualizácií zo servera</source>
        <translation>a downloaded package is not in the server's list of updates</translation>
    </message>
    <message>
        <source>zoznam aktualizácií zo servera neuvádza veľkosť alebo kontrolný súčet balíka</source>
        <translation>the server's list of updates gives no size or no checksum of a package</translation>
    </message>
    <message>
        <source>stiahnutý balík nie je obyčajný súbor</source>
        <translation>a downloaded package is no regular file</translation>
    </message>
    <message>
        <source>veľkosť stiahnutého balíka nesúhlasí so zoznamom aktualizácií</source>
        <translation>the size of a downloaded package differs from the list of updates</translation>
    </message>
    <message>
        <source>kontrolný súčet stiahnutého balíka nesúhlasí, balík bol zmenený</source>
        <translation>the checksum of a downloaded package differs, the package was changed</translation>
    </message>
    <message>
        <source>balík bol odmietnutý</source>
        <translation>a package was refused</translation>
    </message>
    <message>
        <source>balík sa nezhoduje s priečinkom programu</source>
        <translation>a package does not fit the program folder</translation>
    </message>
    <message>
        <source>nový priečinok programu sa nepodarilo pripraviť</source>
        <translation>the new program folder could not be prepared</translation>
    </message>
    <message>
        <source>Aktualizácia bola odmietnutá: %1.</source>
        <translation>The update was refused: %1.</translation>
    </message>
    <message>
        <source>Aktualizácia zlyhala: %1.</source>
        <translation>The update failed: %1.</translation>
    </message>
</context>
</TS>
