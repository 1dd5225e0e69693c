// What charon writes on the VICI socket, read by the client: any byte stream, in any cuts,
// ends every request at most once and never harms the client. A real local socket carries
// the bytes from an in-process stand-in for charon.
#include "FuzzInput.h"

#include "VPN/ViciClient.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <memory>

namespace {

QTemporaryDir *directory = nullptr;
int runs = 0;

// Lets the client read what has arrived; bounded, since nothing here waits for an answer.
void deliver()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Both live as long as the process.
    new QCoreApplication(*argc, *argv);
    directory = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t flags = input.byte();
    const int cut = 1 + input.byte(); // bytes per write
    const QByteArray stream = input.rest();

    // A socket of its own for every run: a client that reconnects from a handler at the end
    // of one run must not meet the next.
    QLocalServer charon;
    FUZZ_EXPECT(charon.listen(directory->filePath(QStringLiteral("charon-%1.vici").arg(++runs))));

    int answers[4] = {0, 0, 0, 0};
    int events = 0;
    {
        ViciClient client(charon.fullServerName());
        QObject::connect(&client, &ViciClient::event,
                         [&events](const QByteArray &, const ViciMessage &) { ++events; });
        ViciMessage message;
        message.set("ike", "orvaneip");
        client.request("version", {},
                       [&answers](const ViciMessage &, const QString &) { ++answers[0]; });
        client.streamedRequest(
            "list-sas", "list-sa", message, [&events](const ViciMessage &) { ++events; },
            [&answers](const ViciMessage &, const QString &) { ++answers[1]; });
        client.registerEvent("ike-updown", [&answers](const QString &) { ++answers[2]; });
        // A handler that asks again, as the backends do after an answer.
        client.request("initiate", message,
                       [&answers, &client, &message](const ViciMessage &, const QString &) {
                           if (++answers[3] == 1)
                               client.request("terminate", message,
                                              [](const ViciMessage &, const QString &) {});
                       });

        FUZZ_EXPECT(charon.waitForNewConnection(5000));
        std::unique_ptr<QLocalSocket> peer(charon.nextPendingConnection());
        FUZZ_EXPECT(peer);
        deliver();
        for (qsizetype at = 0; at < stream.size() && peer->state() == QLocalSocket::ConnectedState;
             at += cut) {
            peer->write(stream.mid(at, cut));
            peer->flush();
            deliver();
            peer->readAll(); // the client's requests
        }
        if (flags & 1) {
            // charon goes away in the middle: every open request ends with an error.
            peer->abort();
            deliver();
        }
        if (flags & 2)
            client.close();
        for (const int count : answers)
            FUZZ_EXPECT(count <= 1);
        if (flags & 3)
            FUZZ_EXPECT(answers[0] == 1 && answers[1] == 1 && answers[2] == 1 && answers[3] == 1);
    }
    deliver(); // what the client left for later goes with it
    (void)events;
    return 0;
}
