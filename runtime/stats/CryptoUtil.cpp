/*
 * Prepares bytes for a text request body: a certificate's key is extracted, the data is encrypted
 * block by block with OpenSSL, and a separate call turns the joined blocks into Base64. The
 * functions share no state, so no call has to precede another. OpenSSL objects sit in unique_ptrs
 * with matching deleters, so an early return on failure still frees what was made up to then.
 */
#include "runtime/stats/CryptoUtil.h"

#include "base/Base64.h"
#include "base/StringHelpers.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace tolvan {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// The certificate's RSA public key. The certificate is ours (a setting), so its chain and
// dates are not judged: a self-signed one serves.
KeyPtr getPublicKey(std::string_view der)
{
    // d2i_X509 moves the pointer it is given past the bytes it parsed, so it works on this copy.
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<X509, CertificateFree> certificate(d2i_X509(nullptr, &cursor, long(der.size())));
    if (!certificate)
        return nullptr;
    // X509_get_pubkey hands out a reference of its own, so the key stays valid after the
    // certificate is freed on return.
    KeyPtr key(X509_get_pubkey(certificate.get()));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return nullptr;
    return key;
}

bool encryptChunk(EVP_PKEY* key, std::string_view chunk, unsigned char* out, size_t outSize)
{
    std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(EVP_PKEY_CTX_new(key, nullptr));
    // Goes in as the room in `out` and comes back as the bytes written; a PKCS#1 block fills the
    // key size exactly, which the last condition checks.
    size_t written = outSize;
    return context && EVP_PKEY_encrypt_init(context.get()) == 1
        && EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1
        && EVP_PKEY_encrypt(context.get(), out, &written, reinterpret_cast<const unsigned char*>(chunk.data()),
                            chunk.size()) == 1
        && written == outSize;
}

} // namespace

std::string CryptoUtil::hexStringToByteArray(std::string_view hex)
{
    std::string bytes(hex.size() / 2, '\0');
    for (size_t k = 0; k < bytes.size(); ++k) {
        int value = 0;
        for (char c : hex.substr(2 * k, 2)) {
            const int digit = hexDigitValue(c);
            // Leaves only the loop over this pair, with `value` as it stands: "1g" gives 1, "g1"
            // gives 0.
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        bytes[k] = char(value);
    }
    return bytes;
}

std::optional<std::string> CryptoUtil::rsaPublicEncrypt(std::string_view data, std::string_view certificateDer)
{
    KeyPtr key = getPublicKey(certificateDer);
    if (!key)
        return std::nullopt;
    const int keySize = EVP_PKEY_get_size(key.get());
    // PKCS#1 v1.5 takes 11 bytes of every block for its padding.
    if (keySize <= 11)
        return std::nullopt;
    const size_t blockSize = size_t(keySize), chunkSize = blockSize - 11;
    // Rounds up. With a 128-byte key a chunk is 117 bytes, so 118 bytes give (118 + 116) / 117 = 2
    // chunks, and empty data gives 0.
    const size_t chunks = (data.size() + chunkSize - 1) / chunkSize;
    std::string out(chunks * blockSize, '\0');
    for (size_t i = 0; i < chunks; ++i) {
        auto* target = reinterpret_cast<unsigned char*>(out.data() + i * blockSize);
        // substr shortens the last chunk to what is left. One failed chunk discards the whole
        // result, so a caller gets no partial output.
        if (!encryptChunk(key.get(), data.substr(i * chunkSize, chunkSize), target, blockSize))
            return std::nullopt;
    }
    return out;
}

std::string CryptoUtil::encodeBase64(std::string_view data)
{
    return encodeUrl(base64EncodeString(data.data(), data.size()));
}

std::string CryptoUtil::encodeUrl(std::string text)
{
    for (char& c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return text;
}

} // namespace tolvan
