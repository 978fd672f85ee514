/*
 * Turns the errno of a failed serial-device opening into text for the operator: the system's
 * message for the error, then a remedy chosen by the error. For permission errors it looks at the
 * device's group and at whether the process, or the user in the group database, belongs to it. For
 * busy errors it scans /proc for processes with the device open. For missing devices it lists what
 * findSerialPorts() finds under the device folder.
 */
#include "openfailure.h"

#include "portfinder.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kr {

namespace {

QString systemText(int errorNumber)
{
    // EWOULDBLOCK from the lock reads "Resource temporarily unavailable",
    // which tells an operator nothing: it is the port being busy.
    if (errorNumber == EWOULDBLOCK)
        errorNumber = EBUSY;
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

bool processHasGroup(gid_t gid)
{
    // The effective group is checked first, and then the supplementary list. The first getgroups()
    // call only asks how many groups there are, and the second fills a vector of that size.
    if (::getegid() == gid)
        return true;
    const int n = ::getgroups(0, nullptr);
    // Failing to get the count, or having no supplementary groups, means not a member.
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    // Only the entries that the second call reported filling are compared.
    for (int i = 0; i < got; ++i)
        if (groups[size_t(i)] == gid)
            return true;
    return false;
}

// Whether the group database lists the user in the group (as it does right
// after "adduser", before the user logs in again).
bool userListedInGroup(const group &g, const passwd *user)
{
    if (!user)
        return false;
    // A user whose primary group it is counts as listed, besides the names in gr_mem.
    if (user->pw_gid == g.gr_gid)
        return true;
    for (char **member = g.gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user->pw_name) == 0)
            return true;
    return false;
}

QString permissionRemedy(const QString &path)
{
    struct stat st {};
    const bool known = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    // A device of root's group admits no group; serial ports are dialout's.
    const group *owner = known && st.st_gid != 0 ? ::getgrgid(st.st_gid) : ::getgrnam("dialout");
    const QString name = owner ? QString::fromLocal8Bit(owner->gr_name) : QStringLiteral("dialout");
    const passwd *user = ::getpwuid(::geteuid());
    // Without a passwd entry, the command shows the literal "$USER" for the shell to expand.
    const QString userName = user ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("$USER");
    // The checks go from nearest to furthest. If the process already has the group, the mode bits
    // must be what shuts it out. If only the database lists the user, a new login is needed.
    // Otherwise, the user must join the group.
    if (owner && processHasGroup(owner->gr_gid))
        return QStringLiteral("You are in the group \"%1\", but the device admits no one but its owner.").arg(name);
    if (owner && userListedInGroup(*owner, user))
        return QStringLiteral("You were added to the group \"%1\" after this session began: log out and log in again.")
            .arg(name);
    return QStringLiteral("Serial ports are open to the group \"%1\". Add yourself to it with\n"
                          "    sudo adduser %2 %1\n"
                          "then log out and log in again.")
        .arg(name, userName);
}

QString busyRemedy(const QString &path)
{
    const QStringList holders = programsHolding(path);
    // If /proc shows no holder (for example, one owned by another user), a general message is
    // given instead of names.
    if (holders.isEmpty())
        return QStringLiteral("Another program is using it: close that program, or choose another port.");
    return QStringLiteral("It is in use by %1: close that program, or choose another port.")
        .arg(holders.join(QStringLiteral(", ")));
}

QString missingRemedy(const QString &devRoot)
{
    // Lists every port found under devRoot, not alternatives to the one path that was asked for.
    const QList<FoundPort> ports = findSerialPorts(devRoot);
    if (ports.isEmpty())
        return QStringLiteral("No USB serial adapter is present: plug it in and try again.");
    QStringList lines{QStringLiteral("Serial devices present:")};
    for (const FoundPort &p : ports)
        lines << (p.description.isEmpty() ? QStringLiteral("    %1").arg(p.path)
                                          : QStringLiteral("    %1 (%2)").arg(p.path, p.description));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QStringList programsHolding(const QString &path)
{
    struct stat device {};
    if (::stat(QFile::encodeName(path).constData(), &device) != 0)
        return {};
    auto sameFile = [&](const struct stat &st) {
        // For a character device, the device number is compared, so any node or link that reaches
        // the same device matches. Any other file is matched by filesystem and inode.
        if (S_ISCHR(device.st_mode))
            return S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev;
        return st.st_dev == device.st_dev && st.st_ino == device.st_ino;
    };
    QStringList holders;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        // Entries of /proc whose names are not numbers are not processes.
        if (!numeric)
            continue;
        // Only the descriptors of our own user's processes can be read
        // (all of them for root); the others are passed over.
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st {};
            // stat() follows the descriptor's link to the file it has open.
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) != 0 || !sameFile(st))
                continue;
            QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
            const QString name =
                comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
            holders << QStringLiteral("%1 (process %2)").arg(name.isEmpty() ? QStringLiteral("?") : name, pid);
            // One entry per process, even when it holds the device through several descriptors.
            break;
        }
    }
    return holders;
}

QString openFailureReason(const QString &path, int errorNumber, const QString &devRoot)
{
    QString reason = QStringLiteral("%1: %2.").arg(path, systemText(errorNumber));
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return reason + QLatin1Char('\n') + permissionRemedy(path);
    case EBUSY:
    // The busy remedy is chosen for either errno, whether or not systemText() mapped it.
    case EWOULDBLOCK:
        return reason + QLatin1Char('\n') + busyRemedy(path);
    case ENOENT:
        return reason + QLatin1Char('\n') + missingRemedy(devRoot);
    default:
        return reason;
    }
}

} // namespace kr
