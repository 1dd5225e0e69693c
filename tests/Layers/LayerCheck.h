// Reads every source file under a tree's src/ and reports each include that points against
// the layer order (app, UI, Client, VPN/Discovery/Ping/Firewall, Network, Storage, Platform),
// each screen or command file that reaches the request transport, each screen that reaches
// Network, Storage or Platform past their named seams, each screen that makes one of the
// connection's objects (they are owned above the screens), and each use of the string-keyed
// notification bus outside the screens.
#pragma once

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

class LayerCheck
{
public:
    // "path:line: what is wrong", one entry per fault, paths relative to root.
    static QStringList faults(const QString &root)
    {
        QStringList found;
        const QString src = root + QStringLiteral("/src");
        const QSet<QString> owned = connectionObjects(src);
        QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(src.size() + 1);
            checkFile(path, QStringLiteral("src/") + relative, folderOf(relative), owned, &found);
        }
        found.sort();
        return found;
    }

    // The folder a path under src/ belongs to: "UI/Shell", "app/cli", "Network".
    static QString folderOf(const QString &relative)
    {
        const QStringList parts = relative.split(QLatin1Char('/'));
        if (parts.size() > 2 &&
            (parts[0] == QLatin1String("UI") || parts[0] == QLatin1String("app")))
            return parts[0] + QLatin1Char('/') + parts[1];
        return parts.size() > 1 ? parts[0] : QString();
    }

    // The layer of a folder, 0 at the top; none for folders outside the order.
    static std::optional<double> layerOf(const QString &folder)
    {
        static const QHash<QString, double> layers{
            {QStringLiteral("app"), 0},       {QStringLiteral("devservice"), 0.5},
            {QStringLiteral("UI"), 1},        {QStringLiteral("UI/Toolkit"), 1.5},
            {QStringLiteral("Client"), 2},    {QStringLiteral("VPN"), 3},
            {QStringLiteral("Discovery"), 3}, {QStringLiteral("Ping"), 3},
            {QStringLiteral("Firewall"), 3},  {QStringLiteral("Network"), 4},
            {QStringLiteral("Storage"), 5},   {QStringLiteral("Platform"), 6},
        };
        if (layers.contains(folder))
            return layers.value(folder);
        const QString top = folder.section(QLatin1Char('/'), 0, 0);
        if (layers.contains(top))
            return layers.value(top);
        return std::nullopt;
    }

    // The screens: the folders of the windows' pages and dialogs.
    static bool isScreen(const QString &folder)
    {
        static const QSet<QString> screens{QStringLiteral("UI/Login"), QStringLiteral("UI/Account"),
                                           QStringLiteral("UI/Connection"),
                                           QStringLiteral("UI/Purchase")};
        return screens.contains(folder);
    }

    // What a screen may include from Network, Storage and Platform: the answer records and
    // the domain types they carry, the login's state, the typed settings and the account
    // password, the standard notice and the autostart entry. Everything else (the transport,
    // the endpoints, the files, the codecs, the HTTP session) is reached through src/Client.
    static bool isSeam(const QString &target)
    {
        static const QRegularExpression reply(QStringLiteral("^Network/\\w+Reply\\.h$"));
        static const QSet<QString> seams{
            QStringLiteral("Network/AccountRights.h"),
            QStringLiteral("Network/AccountTime.h"),
            QStringLiteral("Network/CreatedOrder.h"),
            QStringLiteral("Network/JsonNumber.h"),
            QStringLiteral("Network/JsonRecord.h"),
            QStringLiteral("Network/LastOrderSummary.h"),
            QStringLiteral("Network/LinePage.h"),
            QStringLiteral("Network/LoginSession.h"),
            QStringLiteral("Network/Order.h"),
            QStringLiteral("Network/Package.h"),
            QStringLiteral("Network/PackagePrice.h"),
            QStringLiteral("Network/RandomLine.h"),
            QStringLiteral("Network/ReplyEnvelope.h"),
            QStringLiteral("Network/RequestError.h"),
            QStringLiteral("Network/ServiceLine.h"),
            QStringLiteral("Network/UsageSummary.h"),
            QStringLiteral("Network/WeChatLoginCode.h"),
            QStringLiteral("Network/WeChatPayCode.h"),
            QStringLiteral("Network/WebAddresses.h"),
            QStringLiteral("Storage/AccountPassword.h"),
            QStringLiteral("Storage/Settings.h"),
            QStringLiteral("Platform/AutostartEntry.h"),
            QStringLiteral("Platform/UserNotice.h"),
            // The string bus, while the screens still pass their own notices on it.
            QStringLiteral("Platform/NotificationCenter.h"),
            QStringLiteral("Platform/QSNotification.h"),
        };
        return seams.contains(target) || reply.match(target).hasMatch();
    }

    // The objects of the connection (QObject classes of Client, VPN and Firewall): one
    // owner above the screens makes them; a screen binds to that owner's.
    static QSet<QString> connectionObjects(const QString &src)
    {
        QSet<QString> names;
        static const QRegularExpression declared(
            QStringLiteral("^class (\\w+)\\s*(?:final\\s*)?:\\s*public\\s"),
            QRegularExpression::MultilineOption);
        for (const char *folder : {"Client", "VPN", "Firewall"}) {
            QDirIterator it(src + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.h")},
                            QDir::Files);
            while (it.hasNext()) {
                QFile header(it.next());
                if (!header.open(QIODevice::ReadOnly | QIODevice::Text))
                    continue;
                const QString text = QString::fromUtf8(header.readAll());
                if (!text.contains(QLatin1String("Q_OBJECT")))
                    continue;
                for (auto m = declared.globalMatch(text); m.hasNext();)
                    names.insert(m.next().captured(1));
            }
        }
        return names;
    }

private:
    // The bus's own files, which go with it.
    static bool isBus(const QString &shown)
    {
        return shown.startsWith(QLatin1String("src/Platform/NotificationCenter.")) ||
               shown.startsWith(QLatin1String("src/Platform/QSNotification."));
    }

    static void checkFile(const QString &path, const QString &shown, const QString &folder,
                          const QSet<QString> &owned, QStringList *found)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            found->append(shown + QStringLiteral(": cannot be read"));
            return;
        }
        static const QRegularExpression include(
            QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
        const std::optional<double> own = layerOf(folder);
        const bool frontEnd =
            folder.startsWith(QLatin1String("UI/")) || folder.startsWith(QLatin1String("app/"));
        const bool screen = isScreen(folder);
        // The screens and the GUI's screenshot tour still pass their own notices by name.
        const bool ui =
            folder.startsWith(QLatin1String("UI/")) || folder == QLatin1String("app/gui");
        static const QRegularExpression made(
            QStringLiteral("(?:\\bnew\\s+|make_unique<|make_shared<|^\\s*(?:static\\s+)?)(\\w+)"
                           "(?:\\s*\\(|>|\\s+\\w+\\s*[;({=])"));
        static const QRegularExpression bus(
            QStringLiteral("\\b(?:QSNotification|NotificationCenter)::|NotificationNames\\.h|"
                           "NotificationCenter\\.h|QSNotification\\.h"));
        QTextStream in(&file);
        int number = 0;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            ++number;
            const QString where =
                shown + QLatin1Char(':') + QString::number(number) + QStringLiteral(": ");
            if (frontEnd && line.contains(QLatin1String("ApiTransport::")))
                found->append(
                    where +
                    QStringLiteral("calls the request transport; use a client of src/Client"));
            if (!ui && !isBus(shown) && bus.match(line).hasMatch())
                found->append(where + QStringLiteral("passes a notification by name; emit a "
                                                     "typed signal from the object that owns "
                                                     "the fact"));
            for (auto m = made.globalMatch(line); screen && m.hasNext();) {
                const QString name = m.next().captured(1);
                if (owned.contains(name))
                    found->append(where + QStringLiteral("makes a %1 of its own; the "
                                                         "connection's objects are owned above "
                                                         "the screens")
                                              .arg(name));
            }
            const QRegularExpressionMatch m = include.match(line);
            if (!m.hasMatch())
                continue;
            const QString target = m.captured(1);
            if (frontEnd && (target == QLatin1String("Network/ApiTransport.h") ||
                             target == QLatin1String("Client/ServiceRequest.h"))) {
                found->append(where +
                              QStringLiteral("includes %1, the request transport").arg(target));
                continue;
            }
            const QString targetFolder = folderOf(target);
            if (screen &&
                (targetFolder == QLatin1String("Network") ||
                 targetFolder == QLatin1String("Storage") ||
                 targetFolder == QLatin1String("Platform")) &&
                !isSeam(target)) {
                found->append(where + QStringLiteral("includes %1, past the seams of its layer; "
                                                     "go through src/Client")
                                          .arg(target));
                continue;
            }
            const std::optional<double> theirs = layerOf(targetFolder);
            if (!own || !theirs || targetFolder == folder)
                continue;
            // Screen folders may use each other, and so may the programs' folders; every other
            // include points down a layer.
            const bool peers = *own == *theirs && (*own == 0 || *own == 1);
            if (!peers && *theirs <= *own)
                found->append(
                    where +
                    QStringLiteral("%1 includes %2, which is not below it").arg(folder, target));
        }
    }
};
