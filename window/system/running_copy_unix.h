#pragma once

// How a copy started again hands the running copy of the same lock what it needs to come
// forward (on Wayland an activation token), on a Unix socket in the abstract namespace named
// after the lock. Only a peer of the same user is listened to, and only a listener of the
// same user is told anything.

#include <QByteArray>

#include <functional>

class QObject;
class QString;

namespace window {

// Listens for as long as parent lives; each message received is given to received. False where
// the socket cannot be made (another process has the name).
bool ListenAsRunningCopy(QObject *parent, const QString &lockName,
                         std::function<void(const QByteArray &)> received);

// Sends the message to the running copy of that lock; false where none listens.
bool TellRunningCopy(const QString &lockName, const QByteArray &message);

} // namespace window
