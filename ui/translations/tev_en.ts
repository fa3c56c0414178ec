<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>CLKeyboard</name>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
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
        <source>The terminal could not store the event.</source>
        <translation>The terminal could not store the event.</translation>
    </message>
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
    <message>
        <source>Try again in a minute. If there are still none, ask the administrator.</source>
        <translation>Try again in a minute. If there are still none, ask the administrator.</translation>
    </message>
    <message>
        <source>Ask the administrator to set up the event kinds.</source>
        <translation>Ask the administrator to set up the event kinds.</translation>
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
<context>
    <name>SetupCameraPage</name>
    <message>
        <source>rotate left</source>
        <translation>Rotate left</translation>
    </message>
    <message>
        <source>rotate right</source>
        <translation>Rotate right</translation>
    </message>
</context>
<context>
    <name>SetupGate</name>
    <message>
        <source>Device is not protected.
Enter the 4-8 digit PIN to lock.
Keep your PIN in a safe place!</source>
        <translation>The device is not protected.
Enter a PIN of 4 to 8 digits to lock it.
Keep your PIN in a safe place!</translation>
    </message>
    <message>
        <source>Device is protected.</source>
        <translation>The device is protected.</translation>
    </message>
</context>
<context>
    <name>SetupMainPage</name>
    <message>
        <source>IP Address:</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>Detect face for photo</source>
        <translation>Detect the face for the photo</translation>
    </message>
    <message>
        <source>GUI</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>stay on top application window</source>
        <translation>Keep the window on top</translation>
    </message>
    <message>
        <source>show saldo</source>
        <translation>Show the balance</translation>
    </message>
    <message>
        <source>Terminate</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Restart now</source>
        <translation>Restart now</translation>
    </message>
</context>
<context>
    <name>SetupPinPage</name>
    <message>
        <source>PIN was changed sucessfully</source>
        <translation>The PIN was changed.</translation>
    </message>
    <message>
        <source>Old PIN is not correct</source>
        <translation>The old PIN is wrong.</translation>
    </message>
    <message>
        <source>New PINs is not same</source>
        <translation>The new PINs do not match.</translation>
    </message>
    <message>
        <source>New PIN is not correct</source>
        <translation>The new PIN must have 4 to 8 digits, not all zeros.</translation>
    </message>
</context>
<context>
    <name>SetupServerSection</name>
    <message>
        <source>Pass:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Use for all</source>
        <translation>Use for all connections</translation>
    </message>
</context>
<context>
    <name>AttendanceNotice</name>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>SetupFacePage</name>
    <message>
        <source>Face recognition is off on this terminal: no face can be enrolled.</source>
        <translation>Face recognition is off on this terminal: no face can be enrolled.</translation>
    </message>
    <message>
        <source>No camera: no face can be enrolled. Connect a camera and start the terminal again.</source>
        <translation>No camera: no face can be enrolled. Connect a camera and start the terminal again.</translation>
    </message>
</context>
</TS>
