// Reads the includes of every source file under a tree's src/ and reports each one that
// points against the layer order (app, UI, Client, VPN/Discovery/Ping/Firewall, Network,
// Storage, Platform), and each screen or command file that reaches the request transport.
#pragma once

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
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
        QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(src.size() + 1);
            checkFile(path, QStringLiteral("src/") + relative, folderOf(relative), &found);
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

private:
    static void checkFile(const QString &path, const QString &shown, const QString &folder,
                          QStringList *found)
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
