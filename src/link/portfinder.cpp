/*
 * Finds the serial devices under a device folder without opening any of them. First it collects
 * the serial/by-id links that resolve to character devices other than fixed ttyS ports. Then it
 * lists the ttyUSB and ttyACM nodes in adapterOrder, each described by udev (only for the real
 * /dev) or, failing that, by a by-id link reaching the same device. Finally it appends each by-id
 * link itself, described by where it leads.
 */
#include "portfinder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <libudev.h>
#include <memory>
#include <tuple>
#include <sys/stat.h>

namespace kr {

namespace {

bool isCharacterDevice(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// USB serial converters before modems (ttyACM), each in number order:
// "ttyUSB10" after "ttyUSB9".
bool adapterOrder(const QString &a, const QString &b)
{
    // The key is (not ttyUSB, name without trailing digits, the trailing number). For example,
    // "ttyUSB9" gives (false, "ttyUSB", 9), which comes before "ttyUSB10" (false, "ttyUSB", 10).
    // "ttyACM0" gives (true, "ttyACM", 0), which comes after every ttyUSB. A name with no digits
    // takes the number 0.
    auto key = [](const QString &name) {
        qsizetype digits = name.size();
        while (digits > 0 && name[digits - 1].isDigit())
            --digits;
        return std::make_tuple(!name.startsWith(QLatin1String("ttyUSB")), name.left(digits), name.mid(digits).toLongLong());
    };
    return key(a) < key(b);
}

QString joined(QString first, const QString &second)
{
    // Both parts have their whitespace collapsed. If either part is empty, the other stands alone,
    // with no stray blank.
    first = first.simplified();
    const QString s = second.simplified();
    if (first.isEmpty())
        return s;
    return s.isEmpty() ? first : first + QLatin1Char(' ') + s;
}

// The adapter's maker and product as udev knows them: the strings the USB
// device gives itself, or else the names of the USB ID database.
QString udevDescription(const QString &ttyName)
{
    // The deleters release the context and the device on every return path.
    std::unique_ptr<udev, decltype(&udev_unref)> context(udev_new(), udev_unref);
    if (!context)
        return QString();
    const QByteArray name = ttyName.toLocal8Bit();
    std::unique_ptr<udev_device, decltype(&udev_device_unref)> device(
        udev_device_new_from_subsystem_sysname(context.get(), "tty", name.constData()), udev_device_unref);
    if (!device)
        return QString();
    // The parent is owned by the child device: no unref.
    if (udev_device *usb = udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device")) {
        const QString own = joined(QString::fromUtf8(udev_device_get_sysattr_value(usb, "manufacturer")),
                                   QString::fromUtf8(udev_device_get_sysattr_value(usb, "product")));
        // A USB device that gives no strings of its own falls through to the udev properties.
        if (!own.isEmpty())
            return own;
    }
    auto property = [&](const char *key) { return QString::fromUtf8(udev_device_get_property_value(device.get(), key)); };
    QString vendor = property("ID_VENDOR_FROM_DATABASE"), model = property("ID_MODEL_FROM_DATABASE");
    // The database names are preferred. The raw IDs come next, with their underscores turned into
    // blanks.
    if (vendor.isEmpty())
        vendor = property("ID_VENDOR").replace(QLatin1Char('_'), QLatin1Char(' '));
    if (model.isEmpty())
        model = property("ID_MODEL").replace(QLatin1Char('_'), QLatin1Char(' '));
    return joined(vendor, model);
}

bool isFixedPort(const QString &fileName)
{
    return fileName.startsWith(QLatin1String("ttyS"));
}

} // namespace

QList<FoundPort> findSerialPorts(const QString &devRoot)
{
    const QDir root(devRoot);
    const QString canonicalRoot = root.canonicalPath();
    // The canonical path is compared, so a symlink to /dev still asks udev, while a test tree
    // never does.
    const bool askUdev = canonicalRoot == QLatin1String("/dev");

    struct ById {
        QString path, name, target;
    };
    QList<ById> byId;
    const QDir byIdDir(root.filePath(QStringLiteral("serial/by-id")));
    for (const QString &name : byIdDir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = byIdDir.filePath(name);
        const QFileInfo info(path);
        const QString target = info.canonicalFilePath(); // empty when the link leads nowhere
        // A fixed port by the name it is linked to, or by its own.
        const bool fixed = isFixedPort(QFileInfo(info.symLinkTarget()).fileName()) ||
                           isFixedPort(QFileInfo(target).fileName());
        // Skipped: dangling links, links to fixed ports, and links to anything but a character
        // device.
        if (target.isEmpty() || fixed || !isCharacterDevice(target))
            continue;
        byId.append({path, name, target});
    }

    QList<FoundPort> found;
    QStringList adapters = root.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                                          QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    std::sort(adapters.begin(), adapters.end(), adapterOrder);
    for (const QString &name : adapters) {
        const QString path = root.filePath(name);
        if (!isCharacterDevice(path))
            continue;
        QString description = askUdev ? udevDescription(name) : QString();
        if (description.isEmpty()) {
            // Matched by canonical path. Since byId is in name order, the alphabetically first
            // link to the device names it.
            const QString target = QFileInfo(path).canonicalFilePath();
            for (const ById &link : byId)
                if (link.target == target) {
                    description = link.name;
                    break;
                }
        }
        found.append({path, description});
    }
    for (const ById &link : byId) {
        // Where it leads, named as under the device folder when it is there.
        QString leadsTo = link.target;
        // A target inside the device folder is shortened, so "/dev/ttyUSB0" under "/dev" becomes
        // "ttyUSB0". A target outside the folder keeps its full path.
        if (!canonicalRoot.isEmpty() && leadsTo.startsWith(canonicalRoot + QLatin1Char('/')))
            leadsTo = leadsTo.mid(canonicalRoot.size() + 1);
        found.append({link.path, leadsTo});
    }
    return found;
}

} // namespace kr
