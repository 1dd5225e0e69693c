// The headless client: parses the global options, prepares settings, data directory, the
// service address and the session, then runs one command.
#pragma once

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class CliApplication : public QObject
{
    Q_OBJECT
public:
    explicit CliApplication(QObject *parent = nullptr);
    ~CliApplication() override;

    // Parses arguments (without the program name) and starts the command; returns the exit
    // code when it is known at once, or -1 when the event loop must run until finish().
    int start(const QStringList &arguments);

    // The usage text: global options and the list of commands.
    QString usage() const;
    // "COMMAND --help": the command's usage line, what it does and its options.
    QString commandHelp(const CliCommand &command) const;

Q_SIGNALS:
    void finished(int exitCode);

private:
    void registerCommands();
    void add(std::unique_ptr<CliCommand> command);
    CliCommand *find(const QString &name) const;

    // `__complete KIND [PROVINCE]`: the names shell completion offers, one a line.
    int complete(const QStringList &args);
    // The steps before a command, each calling next when it succeeded.
    bool loadSettings(QString *error);
    // Whether the command can run with the data directory as it is; a command that must keep
    // files there and cannot has failed, one that need not has been told in a note.
    bool checkDataDirectory(const CliCommand &command, const QStringList &args);
    // Options that contradict each other or the command ("--json --terse"); empty when none.
    QString conflictingOptions() const;
    // --timeout has passed before the command had its result.
    void deadlinePassed();
    bool startDemo(QString *error);
    void discover(std::function<void()> next);
    // The session a command runs with: a login for this run when a password was given (and
    // always for "login"), else the stored login; the demo logs in as its stored account.
    void acquireSession(bool fresh, std::function<void()> next);
    void login(const QString &username, const QString &password, std::function<void()> next);

    std::vector<std::unique_ptr<CliCommand>> m_commands;
    std::unique_ptr<CliContext> m_context;
    std::shared_ptr<QObject> m_demoService; // the embedded reference service of --demo
    QString m_dataDir;
    QTimer m_deadline;          // --timeout, for the whole command
    bool m_discovering = false; // the beacons are being read
};
