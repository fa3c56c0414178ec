<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="sk_SK">
<context>
    <name>Window</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;Sprievodca je pripravený na aktualizáciu %1.&lt;/span&gt;&lt;/p&gt;&lt;p&gt;Pre úspešnú aktualizáciu je potrebné pripojenie k internetu.&lt;/p&gt;&lt;p&gt;Pred aktualizáciou je potrebné ukončiť %2.&lt;/p&gt;&lt;p&gt;Aktualizáciu zahájite kliknutím na tlačidlo &amp;quot;Pokračovať&amp;quot;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;Sprievodca je pripravený na aktualizáciu %1.&lt;/span&gt;&lt;/p&gt;&lt;p&gt;Pre úspešnú aktualizáciu je potrebné pripojenie k internetu.&lt;/p&gt;&lt;p&gt;Pred aktualizáciou je potrebné ukončiť %2.&lt;/p&gt;&lt;p&gt;Aktualizáciu zahájite kliknutím na tlačidlo &amp;quot;Pokračovať&amp;quot;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Sprievodca dokončil aktualizáciu %1&lt;br/&gt;pokračujte stlačením tlačidla &amp;quot;Hotovo&amp;quot;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Sprievodca dokončil aktualizáciu %1.&lt;br/&gt;Pokračujte stlačením tlačidla &amp;quot;Hotovo&amp;quot;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Vytváram zoznam aktualizácií %1 od verzie %2 po verziu %3..</source>
        <translation>Vytváram zoznam aktualizácií %1 od verzie %2 po verziu %3...</translation>
    </message>
    <message>
        <source>Inicializujem downloader..</source>
        <translation>Pripravujem sťahovanie...</translation>
    </message>
    <message>
        <source>Konrtolujem bežiace procesy..</source>
        <translation>Kontrolujem bežiace procesy...</translation>
    </message>
    <message>
        <source>Aplikujem aktualizácie..</source>
        <translation>Aplikujem aktualizácie...</translation>
    </message>
    <message>
        <source>Zoznam súborov pre stiahnutie je prázdny!</source>
        <translation>Zoznam súborov na stiahnutie je prázdny!</translation>
    </message>
    <message>
        <source>Sťahujem súbory zo servera..

Dokončené: %1/%2</source>
        <translation>Sťahujem súbory zo servera...

Dokončené: %1/%2</translation>
    </message>
    <message>
        <source>Kontrolujem ZHL službu..</source>
        <translation>Kontrolujem ZHL službu...</translation>
    </message>
    <message>
        <source>ZHL služba nieje nainštalovaná</source>
        <translation>ZHL služba nie je nainštalovaná</translation>
    </message>
    <message>
        <source>ZHL služba nieje spustená</source>
        <translation>ZHL služba nie je spustená</translation>
    </message>
    <message>
        <source>Zastavujem ZHL službu..</source>
        <translation>Zastavujem ZHL službu...</translation>
    </message>
    <message>
        <source>Aplikovanie aktualizácií nemôže pokračovať - správca balíkov chýba, alebo je poškodený!</source>
        <translation>Aplikovanie aktualizácií nemôže pokračovať – správca balíkov chýba alebo je poškodený!</translation>
    </message>
    <message>
        <source>Aplikujem aktualizácie..

Dokončené: %1/%2</source>
        <translation>Aplikujem aktualizácie...

Dokončené: %1/%2</translation>
    </message>
    <message>
        <source>Spúšťam ZHL službu..</source>
        <translation>Spúšťam ZHL službu...</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Sprievodca dokončil aktualizáciu OZR, &lt;br/&gt;pokračujte stlačením tlačidla &amp;quot;Hotovo&amp;quot;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Sprievodca dokončil aktualizáciu OZR.&lt;br/&gt;Pokračujte stlačením tlačidla &amp;quot;Hotovo&amp;quot;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Spustiť program OZR po ukončení sprevodcu</source>
        <translation>Spustiť program OZR po ukončení sprievodcu</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;Sprievodca je pripravený na aktualizáciu OZR.&lt;/span&gt;&lt;/p&gt;&lt;p&gt;Pre úspešnú aktualizáciu je potrebné pripojenie k internetu. &lt;/p&gt;&lt;p&gt;Pred aktualizáciou je potrebné ukončiť OZR.&lt;/p&gt;&lt;p&gt;Aktualizáciu zahájite kliknutím na tlačidlo &amp;quot;Pokračovať&amp;quot;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=" font-weight:600;"&gt;Sprievodca je pripravený na aktualizáciu OZR.&lt;/span&gt;&lt;/p&gt;&lt;p&gt;Pre úspešnú aktualizáciu je potrebné pripojenie k internetu.&lt;/p&gt;&lt;p&gt;Pred aktualizáciou je potrebné ukončiť OZR.&lt;/p&gt;&lt;p&gt;Aktualizáciu zahájite kliknutím na tlačidlo &amp;quot;Pokračovať&amp;quot;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Spustiť program %1 po ukončení sprevodcu</source>
        <translation>Spustiť program %1 po ukončení sprievodcu</translation>
    </message>
</context>
</TS>
