#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <stdexcept>

namespace velarin::app {

// The build the update server is asked about and named in the user agent: this program's own platform,
// so that a Linux user is never offered the macOS download.
#if defined(__APPLE__)
inline constexpr const char* kUpdatePlatform = "macos";
#else
inline constexpr const char* kUpdatePlatform = "linux";
#endif

// A failed request to the vendor's server: the server's message and code, and the HTTP status.
class ApiException : public std::runtime_error {
public:
    ApiException(QString message, QString code, int status)
        : std::runtime_error(message.toStdString()), message_(std::move(message)), code_(std::move(code)), status_(status) {}
    const QString& message() const { return message_; }
    const QString& code() const { return code_; }
    int status() const { return status_; }

private:
    QString message_;
    QString code_;
    int status_;
};

// The client of the vendor's server: JSON requests, answers whose "ok" must be true.
class ServerApi {
public:
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kResponseTimeoutMs = 30000;
    static constexpr const char* kBasePath = "/api/velarin/v1";

    // The server's origin (scheme and host): $VELARIN_UPDATE_ORIGIN, else the build's setting.
    static QString origin();

    explicit ServerApi(QString base = origin() + kBasePath, int connectTimeoutMs = kConnectTimeoutMs,
                       int responseTimeoutMs = kResponseTimeoutMs)
        : base_(std::move(base)), connectTimeoutMs_(connectTimeoutMs), responseTimeoutMs_(responseTimeoutMs) {}
    const QString& base() const { return base_; }

    QFuture<QJsonObject> request(const QByteArray& method, const QString& path, const std::optional<QUrlQuery>& query = {},
                                 const std::optional<QJsonObject>& body = {});

private:
    QString base_;
    int connectTimeoutMs_;
    int responseTimeoutMs_;
};

// Only web addresses from the server are ever opened.
bool isWebUrl(const QString& url);

}  // namespace velarin::app
