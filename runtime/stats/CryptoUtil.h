#pragma once
// The statistics report's encryption: hexadecimal text to bytes (the certificate setting),
// RSA public-key encryption of data of any length under the key of a DER X.509 certificate,
// and Base64 with the URL-safe alphabet. Only encryption is built: the certificate serves
// the report alone, and nothing here decrypts.

#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

class CryptoUtil {
public:
    // Byte k is the value of characters 2k and 2k + 1 as one base-16 number (a pair with an
    // invalid digit keeps its valid leading digits, 0 when there are none); a final unpaired
    // character is ignored.
    static std::string hexStringToByteArray(std::string_view hex);

    // The data cut into chunks of the key's size less 11, each encrypted with PKCS#1 v1.5
    // padding and the results joined (key-size bytes each; empty data gives empty output).
    // None when the certificate carries no RSA key or a chunk fails.
    static std::optional<std::string> rsaPublicEncrypt(std::string_view data, std::string_view certificateDer);

    // Standard Base64 with "=" padding, then encodeUrl.
    static std::string encodeBase64(std::string_view data);
    // Every "+" becomes "-" and every "/" becomes "_".
    static std::string encodeUrl(std::string text);
};

} // namespace tolvan
