#include "instance_lock.h"

#include <QCryptographicHash>

#include <windows.h>

#include <sddl.h>

#include <string>

namespace window {

// A named mutex rather than a file: the kernel closes its handle when the process ends, however
// it ends, so nothing is ever left over to tell a killed copy from a running one. Owning the
// mutex is not needed; that it exists is the lock.
struct InstanceLock::Held {
    HANDLE mutex = nullptr;
    ~Held()
    {
        if (mutex)
            CloseHandle(mutex);
    }
};

namespace {

// The user's security identifier as text ("S-1-5-21-…"); empty where the token cannot be read.
QString UserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    QString sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto *user = reinterpret_cast<const TOKEN_USER *>(buffer.data());
        wchar_t *text = nullptr;
        if (ConvertSidToStringSidW(user->User.Sid, &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

// One name per user and lock: Local\ keeps it to this log-on session, the user's identifier
// keeps apart users who share a session (run as another user), and the lock's own name keeps
// apart tests that run at once. Hashed, since a kernel object's name may hold no backslash.
std::wstring MutexName(const QString &lockName)
{
    const QByteArray key = (UserSid() + QChar(u'\n') + lockName).toUtf8();
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
    return (QStringLiteral("Local\\Halvora-") + digest).toStdWString();
}

} // namespace

QString InstanceLock::DefaultPath()
{
    return QStringLiteral("Halvora");
}

InstanceLock::InstanceLock(QString path)
    : m_path(std::move(path))
    , m_held(std::make_unique<Held>())
{}

InstanceLock::~InstanceLock() = default;
InstanceLock::InstanceLock(InstanceLock &&) noexcept = default;
InstanceLock &InstanceLock::operator=(InstanceLock &&) noexcept = default;

bool InstanceLock::isHeld() const
{
    return m_held && m_held->mutex;
}

bool InstanceLock::anotherIsRunning()
{
    if (isHeld())
        return false;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName(m_path).c_str());
    if (!mutex) {
        // Only an object of that name that we may not open says another copy runs (one
        // started elevated, say); any other failure lets this copy run rather than refuse.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return true;
    }
    m_held->mutex = mutex;
    return false;
}

} // namespace window
