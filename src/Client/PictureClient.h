// The pictures the screens show: the service's captcha, and a picture at an address the service
// named (a QR code, a payment code, the complaint form's captcha). Each is fetched without
// blocking, no larger than a picture may be, and only from a web address.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class PictureClient
{
public:
    // The picture's bytes as the service sent them; ok is false when none came (no answer, an
    // error status, too large, or an address that is no web address). Called exactly once,
    // later, on the main thread.
    using Done = std::function<void(bool ok, const QByteArray &bytes)>;

    enum class Request {
        Get,  // the phone binding's captcha
        Post, // the registration's captcha: an empty POST, as the service expects there
    };

    // A fresh captcha of the service (each one replaces the code the service expects).
    static void captcha(Request request, Done done);
    // The captcha's address under the service address of this moment (the complaint form's,
    // which follows a domain found after the catalogue's first use); invalid without one.
    static QUrl currentCaptchaAddress();
    // The picture at url, which the service named.
    static void picture(const QUrl &url, Done done);
    // Whether url is an address a picture is fetched from: http or https with a host.
    static bool isPictureAddress(const QUrl &url);
};
