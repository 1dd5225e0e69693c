/*
 * Runs nft as a child process and hands the outcome to a callback from the event loop. Both public
 * operations pass through one helper, which starts the process, feeds it standard input and
 * gathers exit code, output and complaint; each then turns these into its own result. The context
 * object owns the process and limits its callbacks, so nothing is reported once that object is
 * gone.
 */
#include "NftCommand.h"

#include "FirewallRuleset.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace {

constexpr int NftTimeoutMs = 15000;

void runNft(const QStringList &arguments, const QByteArray &input, QObject *context,
            std::function<void(int exitCode, const QByteArray &out, const QString &error)> done)
{
    auto *process = new QProcess(context); // owned by context, deleted when it ends
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    // The C locale keeps nft's messages in English, which listTable() relies on when it looks for
    // a known error text.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(environment);
    process->setProgram(NftCommand::program());
    process->setArguments(arguments);
    // One run can end in several signals, such as a timeout followed by the finish of the killed
    // process. The shared flag lets the first outcome through, so done runs once.
    auto finished = std::make_shared<bool>(false);
    auto finish = [process, done, finished](int code, const QString &error) {
        if (*finished)
            return;
        *finished = true;
        const QByteArray out = process->readAllStandardOutput();
        QString complaint = error;
        if (complaint.isEmpty() && code != 0)
            complaint = QString::fromUtf8(process->readAllStandardError()).trimmed();
        process->deleteLater();
        done(code, out, complaint);
    };
    QObject::connect(
        process, &QProcess::finished, context, [finish](int code, QProcess::ExitStatus status) {
            finish(status == QProcess::NormalExit ? code : -1,
                   status == QProcess::NormalExit ? QString() : QStringLiteral("nft crashed"));
        });
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [process, finish](QProcess::ProcessError e) {
                         // A process that did not start emits no finished signal, so this error
                         // has to end the run; other errors are left to finished or to the
                         // timeout.
                         if (e == QProcess::FailedToStart)
                             finish(-1, QStringLiteral("cannot run %1: %2")
                                            .arg(NftCommand::program(), process->errorString()));
                     });
    // A hung nft would hold every later request of the queue.
    QPointer<QProcess> guard(process);
    QTimer::singleShot(NftTimeoutMs, process, [guard, finish] {
        if (guard && guard->state() != QProcess::NotRunning) {
            guard->kill();
            finish(-1, QStringLiteral("nft did not answer within %1 s").arg(NftTimeoutMs / 1000));
        }
    });
    process->start();
    // QProcess buffers the input until the child is up. Closing the channel afterwards gives nft
    // the end of file that marks the script as complete.
    process->write(input);
    process->closeWriteChannel();
}

} // namespace

QString NftCommand::program()
{
    const QString sbin = QStringLiteral("/usr/sbin/nft");
    return QFileInfo::exists(sbin) ? sbin : QStringLiteral("/sbin/nft");
}

void NftCommand::load(const QByteArray &script, QObject *context,
                      std::function<void(const QString &error)> done)
{
    runNft({QStringLiteral("-f"), QStringLiteral("-")}, script, context,
           [done](int code, const QByteArray &, const QString &error) {
               // An empty text means success to the caller, so a failure without a complaint gets
               // a text of its own: exit code 1 with nothing on standard error becomes "nft
               // refused the ruleset".
               done(code == 0
                        ? QString()
                        : (error.isEmpty() ? QStringLiteral("nft refused the ruleset") : error));
           });
}

void NftCommand::listTable(QObject *context,
                           std::function<void(const QByteArray &json, const QString &error)> done)
{
    runNft({QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("table"),
            QLatin1String(FirewallRuleset::Family), QLatin1String(FirewallRuleset::Table)},
           {}, context, [done](int code, const QByteArray &out, const QString &error) {
               if (code == 0)
                   done(out, QString());
               else if (error.contains(QLatin1String("No such file or directory")))
                   done(QByteArray(), QString()); // not there: protection is off
               else
                   done(QByteArray(), error);
           });
}
