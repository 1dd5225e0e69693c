// The desktop session's autostart entry of the client (~/.config/autostart/orvaneip.desktop,
// or under XDG_CONFIG_HOME): written to start the client in the tray, removed to stop that.
#pragma once

#include <QString>
#include <QStringList>

class AutostartEntry
{
public:
    // program: the client's absolute path; arguments: the options it is started with.
    AutostartEntry(const QString &program, const QStringList &arguments);

    static QString filePath();
    static bool exists();

    // Writes the entry (atomically); false with error set when it could not be written.
    bool write(QString *error = nullptr) const;
    // Removes the entry; true also when there was none.
    static bool remove(QString *error = nullptr);

    // The entry's text.
    QString contents() const;
    // One argument quoted as the Exec key of a desktop entry requires.
    static QString quoteArgument(const QString &argument);

private:
    QString m_program;
    QStringList m_arguments;
};
