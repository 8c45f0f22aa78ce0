// SPDX-License-Identifier: MIT
// What the client finds of its desktop session before the application object exists: a
// session bus to talk to (never one of its own), and a display to show the questions on.
#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>

// Whether the session names a bus the way the D-Bus library finds one without starting it:
// DBUS_SESSION_BUS_ADDRESS, or the socket $XDG_RUNTIME_DIR/bus owned by this user.
bool SessionBusGiven(const QProcessEnvironment &env);

// Without a given bus, the D-Bus library would launch a bus daemon of its own for the X
// display (which then starts services such as a notification server, all outliving the
// job): the address is set to one that fails at once instead. The variable is inherited by
// the programs the client starts. True when it was set.
bool KeepFromLaunchingASessionBus();

// The line that tells why no window can be shown: which display variable was tried.
QString NoDisplayMessage(const QProcessEnvironment &env);

// Runs createApplication. When it fails because no platform (display) can be opened, Qt's
// own messages are dropped, the reason is written to the client's log and as one line to
// standard error, and the process ends with exit code 0: the job was not answered. Qt's
// messages of a start that succeeds are passed on.
void CreateApplicationOrEnd(const std::function<void()> &createApplication);
