// orvaneip-cli favourites: the starred lines kept in the data directory; list them, add one
// the service lists, or remove one.
#pragma once

#include "app/cli/CliCommand.h"

// What the command requires depends on its first argument, so needsServiceFor and keeping look at
// the raw arguments themselves. Neither checks them: a wrong action or count is refused in run.
class FavouritesCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("favourites"); }
    QString synopsis() const override
    {
        return QStringLiteral("[list] | add IP_NUM | remove IP_NUM");
    }
    QString summary() const override
    {
        return QStringLiteral("lists, adds or removes the favourite lines (kept on this machine)");
    }
    QString details() const override
    {
        return QStringLiteral(
            "  list              the favourite lines, in the order they were added (the "
            "default)\n  add IP_NUM        adds the line with that address (see 'lines'); the "
            "service must list it\n  remove IP_NUM     removes it (exit 1 when it is no "
            "favourite)\nThe favourites are kept in favourites.json in the data directory; "
            "'rotate --pool favourites' draws from them.");
    }
    bool needsService() const override { return false; }
    // Only add looks a line up at the service; list and remove work from the stored file and so
    // run without it.
    bool needsServiceFor(const QStringList &args) const override
    {
        return args.value(0) == QLatin1String("add");
    }
    // add and remove change the file, so for them keeping is a must; anything else, an unknown
    // action included, counts as reading.
    Keeping keeping(const QStringList &args) const override
    {
        // value(0) gives an empty string when there are no arguments, which falls to Reads like
        // the default list.
        const QString action = args.value(0);
        return action == QLatin1String("add") || action == QLatin1String("remove") ? Keeping::Must
                                                                                   : Keeping::Reads;
    }
    QString kept() const override { return QStringLiteral("the favourite lines"); }
    void run(CliContext &ctx, const QStringList &args) override;
};
