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
    <name>CLKeyboard</name>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Zrušiť</translation>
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
    <name>OutOfOrder</name>
    <message>
        <source>Terminal out of order</source>
        <translation>Terminál mimo prevádzky</translation>
    </message>
    <message>
        <source>Attendance cannot be recorded here. Please tell the administrator.</source>
        <translation>Dochádzku tu nie je možné zaznamenať. Oznámte to, prosím, správcovi.</translation>
    </message>
</context>
<context>
    <name>tevSettings</name>
    <message>
        <source>Setup</source>
        <translation>Nastavenie</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Hotovo</translation>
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
        <source>The terminal could not store the event.</source>
        <translation>Terminál nemohol uložiť záznam.</translation>
    </message>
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
        <source>Syncing</source>
        <translation>Synchronizácia</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>Pripojený</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Pripája sa</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Odpojený</translation>
    </message>
    <message>
        <source>Unknown card</source>
        <translation>Neznáma karta</translation>
    </message>
    <message>
        <source>No access: this card may not record attendance here.</source>
        <translation>Bez prístupu: touto kartou tu nemožno zapísať dochádzku.</translation>
    </message>
    <message>
        <source>No access: you may not record attendance here.</source>
        <translation>Bez prístupu: tu nemôžete zapísať dochádzku.</translation>
    </message>
    <message>
        <source>Wrong PIN</source>
        <translation>Nesprávny PIN</translation>
    </message>
    <message>
        <source>Face not recognised</source>
        <translation>Tvár nebola rozpoznaná</translation>
    </message>
    <message>
        <source>QR code not recognised</source>
        <translation>QR kód nebol rozpoznaný</translation>
    </message>
    <message>
        <source>No event kinds yet: the terminal has not reached its server.</source>
        <translation>Zatiaľ žiadne druhy prerušení: terminál sa ešte nespojil so serverom.</translation>
    </message>
    <message>
        <source>No event kinds on this terminal, and it talks to no server (networking is off).</source>
        <translation>Terminál nemá žiadne druhy prerušení a nekomunikuje so žiadnym serverom (sieť je vypnutá).</translation>
    </message>
    <message>
        <source>Saved on the terminal; it will be sent when the server is reachable.</source>
        <translation>Uložené v termináli; odošle sa, keď bude server dostupný.</translation>
    </message>
    <message>
        <source>The event was deleted.</source>
        <translation>Záznam bol vymazaný.</translation>
    </message>
    <message>
        <source>Try again in a minute. If there are still none, ask the administrator.</source>
        <translation>Skúste to znova o minútu. Ak ani potom nebudú, obráťte sa na administrátora.</translation>
    </message>
    <message>
        <source>Ask the administrator to set up the event kinds.</source>
        <translation>Požiadajte administrátora, aby nastavil druhy prerušení.</translation>
    </message>
</context>
<context>
    <name>AttendanceCheckPanel</name>
    <message>
        <source>Delete entrance</source>
        <translation>Vymazať záznam</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Saldo:</source>
        <translation>Saldo:</translation>
    </message>
</context>
<context>
    <name>AttendanceDirectionPanel</name>
    <message>
        <source>Entry</source>
        <translation>Príchod</translation>
    </message>
    <message>
        <source>Leave</source>
        <translation>Odchod</translation>
    </message>
</context>
<context>
    <name>AttendanceIdentPanel</name>
    <message>
        <source>No camera: nothing can be read here.</source>
        <translation>Bez kamery: tu sa nedá nič načítať.</translation>
    </message>
    <message>
        <source>Face recognition</source>
        <translation>Rozpoznanie tváre</translation>
    </message>
    <message>
        <source>Face recognition / QR code</source>
        <translation>Rozpoznanie tváre / QR kód</translation>
    </message>
    <message>
        <source>Place your card on card reader</source>
        <translation>Priložte kartu k čítačke</translation>
    </message>
    <message>
        <source>QR code</source>
        <translation>QR kód</translation>
    </message>
</context>
<context>
    <name>SetupCameraPage</name>
    <message>
        <source>No camera was found: its settings cannot be changed. Connect a camera and start the terminal again.</source>
        <translation>Kamera sa nenašla, jej nastavenia sa nedajú meniť. Pripojte kameru a terminál znova spustite.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Uložiť</translation>
    </message>
    <message>
        <source>Camera 1</source>
        <translation>Kamera 1</translation>
    </message>
    <message>
        <source>Camera 2</source>
        <translation>Kamera 2</translation>
    </message>
    <message>
        <source>rotate left</source>
        <translation>otočiť vľavo</translation>
    </message>
    <message>
        <source>rotate right</source>
        <translation>otočiť vpravo</translation>
    </message>
</context>
<context>
    <name>SetupFacePage</name>
    <message>
        <source>Enrolled: %1</source>
        <translation>Zapísaných: %1</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Späť</translation>
    </message>
    <message>
        <source>Face recognition is off on this terminal: no face can be enrolled.</source>
        <translation>Rozpoznávanie tváre je na tomto termináli vypnuté: tvár sa nedá zapísať.</translation>
    </message>
    <message>
        <source>No camera: no face can be enrolled. Connect a camera and start the terminal again.</source>
        <translation>Bez kamery sa tvár nedá zapísať. Pripojte kameru a terminál znova spustite.</translation>
    </message>
</context>
<context>
    <name>SetupGate</name>
    <message>
        <source>Enter the same PIN once more.</source>
        <translation>Zadajte ten istý PIN ešte raz.</translation>
    </message>
    <message>
        <source>The two PINs differ. Enter a new PIN.</source>
        <translation>Zadané PIN-y sa líšia. Zadajte nový PIN.</translation>
    </message>
    <message>
        <source>Device is not protected.
Enter the 4-8 digit PIN to lock.
Keep your PIN in a safe place!</source>
        <translation>Zariadenie nie je chránené.
Zadajte 4-8 miestny PIN pre uzamknutie.
Odložte PIN na bezpečnom mieste!</translation>
    </message>
    <message>
        <source>Device is protected.</source>
        <translation>Zariadenie je chránené.</translation>
    </message>
    <message>
        <source>The PIN was not checked while locked. Enter it again.</source>
        <translation>PIN počas zámku nebol overený. Zadajte ho znova.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Uložiť</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Overiť</translation>
    </message>
    <message>
        <source>A PIN has 4 to 8 digits, not all zeros.</source>
        <translation>PIN má 4 až 8 číslic a nesmú to byť samé nuly.</translation>
    </message>
    <message>
        <source>Wrong PIN.</source>
        <translation>Nesprávny PIN.</translation>
    </message>
</context>
<context>
    <name>SetupMainPage</name>
    <message>
        <source>Save</source>
        <translation>Uložiť</translation>
    </message>
    <message>
        <source>Available version:</source>
        <translation>Dostupná verzia:</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualizovať</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Jazyk</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Názov zariadenia</translation>
    </message>
    <message>
        <source>IP Address:</source>
        <translation>IP adresa:</translation>
    </message>
    <message>
        <source>Device ID:</source>
        <translation>ID zariadenia:</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nie je pripojené</translation>
    </message>
    <message>
        <source>Authentication</source>
        <translation>Autentifikácia</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Režim:</translation>
    </message>
    <message>
        <source>List</source>
        <translation>Zoznam</translation>
    </message>
    <message>
        <source>QR Code</source>
        <translation>QR kód</translation>
    </message>
    <message>
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>Face</source>
        <translation>Tvár</translation>
    </message>
    <message>
        <source>Detect face for photo</source>
        <translation>Detekcia tváre pre zapísanie fotky</translation>
    </message>
    <message>
        <source>GUI</source>
        <translation>GUI</translation>
    </message>
    <message>
        <source>stay on top application window</source>
        <translation>okno aplikácie vždy na vrchu</translation>
    </message>
    <message>
        <source>show saldo</source>
        <translation>zobraziť saldo</translation>
    </message>
    <message>
        <source>Synchronization</source>
        <translation>Synchronizácia</translation>
    </message>
    <message>
        <source>Terminate</source>
        <translation>Ukončiť</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Podpora</translation>
    </message>
    <message>
        <source>Settings saved.</source>
        <translation>Nastavenie je uložené.</translation>
    </message>
    <message>
        <source>The new language applies after the terminal restarts.</source>
        <translation>Nový jazyk sa prejaví po reštarte terminálu.</translation>
    </message>
    <message>
        <source>Restart now</source>
        <translation>Reštartovať teraz</translation>
    </message>
</context>
<context>
    <name>SetupPin</name>
    <message>
        <source>Too many wrong PINs. Try again in %1 s.</source>
        <translation>Príliš veľa nesprávnych PIN-ov. Skúste znova o %1 s.</translation>
    </message>
</context>
<context>
    <name>SetupPinPage</name>
    <message>
        <source>Change PIN</source>
        <translation>Zmeniť PIN</translation>
    </message>
    <message>
        <source>Old PIN:</source>
        <translation>Starý PIN:</translation>
    </message>
    <message>
        <source>New PIN:</source>
        <translation>Nový PIN:</translation>
    </message>
    <message>
        <source>New PIN again:</source>
        <translation>Nový PIN znova:</translation>
    </message>
    <message>
        <source>PIN was changed sucessfully</source>
        <translation>PIN bol úspešne zmenený</translation>
    </message>
    <message>
        <source>Old PIN is not correct</source>
        <translation>Starý PIN nie je správny</translation>
    </message>
    <message>
        <source>New PINs is not same</source>
        <translation>Nové PIN-y nie sú rovnaké</translation>
    </message>
    <message>
        <source>New PIN is not correct</source>
        <translation>Nový PIN nie je platný</translation>
    </message>
</context>
<context>
    <name>SetupQuitConfirm</name>
    <message>
        <source>Quit the terminal? It records no attendance until it is started again.</source>
        <translation>Ukončiť terminál? Kým sa znova nespustí, nezaznamená žiadnu dochádzku.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Zrušiť</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Ukončiť</translation>
    </message>
</context>
<context>
    <name>SetupServerSection</name>
    <message>
        <source>Attendance server</source>
        <translation>Dochádzkový server</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Vyskúšať</translation>
    </message>
    <message>
        <source>Proxy server</source>
        <translation>Proxy server</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Meno:</translation>
    </message>
    <message>
        <source>Pass:</source>
        <translation>Heslo:</translation>
    </message>
    <message>
        <source>Use for all</source>
        <translation>Použiť pre všetko</translation>
    </message>
</context>
<context>
    <name>SetupTabs</name>
    <message>
        <source>Main</source>
        <translation>Hlavné</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Change PIN</source>
        <translation>Zmeniť PIN</translation>
    </message>
    <message>
        <source>Enroll Face</source>
        <translation>Zapísať tvár</translation>
    </message>
</context>
<context>
    <name>SetupLeaveConfirm</name>
    <message>
        <source>The settings were changed and not saved. Save them before leaving?</source>
        <translation>Nastavenia sa zmenili a neboli uložené. Uložiť ich pred odchodom?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Zrušiť</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Zahodiť</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Uložiť</translation>
    </message>
</context>
<context>
    <name>AttendanceNotice</name>
    <message>
        <source>Back</source>
        <translation>Späť</translation>
    </message>
</context>
</TS>
