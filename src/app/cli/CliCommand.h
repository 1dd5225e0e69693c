// One command of the headless client ("login", "lines", "ping", ...).
#pragma once

#include <QString>
#include <QStringList>

class CliContext;

class CliCommand
{
public:
    // What a command does with the data directory, and so what becomes of it when the
    // directory cannot be written.
    enum class Keeping {
        Nothing, // uses none of its files (ping), or shows its state itself (info)
        Reads,   // reads what others keep: a note says that those will fail
        Helps,   // keeps what later runs are the better for: a note says it is not kept
        Must,    // cannot do its work without keeping what it keeps: fails before it starts
    };

    virtual ~CliCommand() = default;

    virtual QString name() const = 0;
    // The command's arguments, for the usage text ("PROVINCE", "HOST [-c COUNT]").
    virtual QString synopsis() const = 0;
    // What the command does, in one line for the list of commands.
    virtual QString summary() const = 0;
    // The command's options and exit codes, for "COMMAND --help"; empty when it has none
    // beyond the usual.
    virtual QString details() const { return QString(); }
    // Whether the command talks to the service API (discovery runs first unless --no-discover).
    virtual bool needsService() const { return true; }
    // The same for these arguments: a command whose subcommands differ ("favourites list"
    // reads a local file, "favourites add" asks the service) says so here.
    virtual bool needsServiceFor(const QStringList &args) const
    {
        Q_UNUSED(args)
        return needsService();
    }
    // Whether the command needs the settings supplied with the service (ping needs none).
    virtual bool needsSettings() const { return true; }
    // Whether the command needs a logged-in session (the stored login, or one made for this
    // run from a password given to it).
    virtual bool needsSession() const { return false; }
    // Whether --timeout bounds the whole command; one that runs until it is stopped or its
    // goal is reached (connect, rotate, ping, status --watch) is bounded only until it starts.
    virtual bool boundedByTimeout(const QStringList &args) const
    {
        Q_UNUSED(args);
        return true;
    }
    // What the command does with the data directory, given its arguments.
    virtual Keeping keeping(const QStringList &args) const
    {
        Q_UNUSED(args);
        return Keeping::Reads;
    }
    // What it keeps there, for messages ("the account's files"); for Helps and Must.
    virtual QString kept() const { return QString(); }
    // Whether short options after the command are its own (ping's -c, -q), not the global ones.
    virtual bool hasShortOptions() const { return false; }
    // Runs asynchronously; the command ends by calling ctx.finish(exitCode) exactly once.
    virtual void run(CliContext &ctx, const QStringList &args) = 0;
};
