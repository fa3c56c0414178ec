#pragma once

// Qt 5's network access manager starts, with the first manager of the
// process, a bearer manager of the whole process: it loads every bearer
// plugin installed (NetworkManager and ConnMan over D-Bus, the generic one
// that polls the interfaces) and keeps a thread of its own for them. The
// terminal asks for no network configuration or session; with no bearer
// engine its requests go straight out, as in a Qt built without bearer
// management, and the process holds some megabyte less (the plugins, Qt's
// D-Bus library, their thread). A NetworkManager that counts the terminal's
// network as down can no longer stop its requests either.
namespace BearerPlugins {
// Makes the process's bearer manager with no plugin folder to look in, then
// gives the folders back. Called once the application object exists and
// before the first network access manager; later managers share that
// bearer manager.
void leaveUnloaded();
}
