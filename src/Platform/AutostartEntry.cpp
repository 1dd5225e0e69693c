/*
 * Creates, checks and removes the desktop entry that starts the program with the desktop session.
 * filePath() is the one source of the location, so write(), exists() and remove() act on the same
 * file. write() saves the text from contents(), which quotes each part of the command line first
 * and then escapes the joined line for the file format.
 */
#include "Platform/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

AutostartEntry::AutostartEntry(const QString &program, const QStringList &arguments)
    : m_program(program), m_arguments(arguments)
{}

QString AutostartEntry::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/orvaneip.desktop");
}

bool AutostartEntry::exists()
{
    return QFileInfo::exists(filePath());
}

QString AutostartEntry::quoteArgument(const QString &argument)
{
    // Reserved characters force double quotes; inside them ", `, $ and \ take a backslash.
    // A literal % is doubled whatever the quoting (the Exec key's field codes).
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString text = argument;
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // An empty argument has to be written as a pair of quotes, or it would vanish from the command
    // line.
    bool needsQuotes = text.isEmpty();
    for (const QChar c : text)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return text;
    QString quoted;
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString AutostartEntry::contents() const
{
    QStringList exec{quoteArgument(m_program)};
    for (const QString &argument : m_arguments)
        exec << quoteArgument(argument);
    // In the value of a key of a desktop entry, a backslash itself is escaped once more.
    QString line = exec.join(QLatin1Char(' '));
    // Runs after the quoting because a reader undoes the two layers in reverse. The argument a$b
    // is quoted as "a\$b" and stored as "a\\$b".
    line.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // The line is inserted by a single arg() call, so percent signs inside it are not taken for
    // further place markers.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=OrvaneIP\n"
                          "Comment=OrvaneIP in the tray when the session starts\n"
                          "Exec=%1\n"
                          "Icon=orvaneip\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(line);
}

bool AutostartEntry::write(QString *error) const
{
    const QString path = filePath();
    // QSaveFile does not create missing folders. The result is not checked here, since a missing
    // folder makes the open below fail and report the error.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // The steps stop at the first failure. Data goes to a temporary file that replaces the entry
    // only in commit(), so a failed write leaves an earlier entry as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents().toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool AutostartEntry::remove(QString *error)
{
    QFile file(filePath());
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    return false;
}
