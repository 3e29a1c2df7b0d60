#pragma once
// The channel API's body cipher: a text is framed with its length, enciphered with XXTEA
// (Corrected Block TEA) under a 16-byte key and written as Base64; replies are read the
// opposite way. Every 32-bit word is little-endian. Nothing here keeps state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvan {

// Key choice 0 is the channel app secret key of the session store; any other choice is the
// second payload key of the build settings. Empty when there is no such key.
std::string payloadKey(int choice);

// The raw cipher over whole words. Keys shorter than 16 bytes are filled with zero bytes,
// longer ones cut to 16, on both sides alike. With no output buffer they answer the size
// that would be written; -1 on a bad length, a missing key or a short buffer.
ptrdiff_t xxteaEncrypt(const uint8_t* input, size_t length, const uint8_t* key, size_t keyLength,
                       uint8_t* output, size_t capacity);
ptrdiff_t xxteaDecrypt(const uint8_t* input, size_t length, const uint8_t* key, size_t keyLength,
                       uint8_t* output, size_t capacity);
// With the length frame: text, zero fill to a word, the text length as a signed word.
ptrdiff_t xxteaEncryptFramed(const uint8_t* input, size_t length, const uint8_t* key, size_t keyLength,
                             uint8_t* output, size_t capacity);
// Answers the text length read from the frame (the text is at the start of `output`).
ptrdiff_t xxteaDecryptFramed(const uint8_t* input, size_t length, const uint8_t* key, size_t keyLength,
                             uint8_t* output, size_t capacity);

// Empty results on any failure (an empty text, no key, a damaged frame).
std::string encryptPayload(std::string_view text, std::string_view key);
std::string decryptPayload(std::string_view cipher, std::string_view key);
std::string encryptPayload(std::string_view text, int keyChoice);
std::string decryptPayload(std::string_view cipher, int keyChoice);

std::string encodeRequestBody(std::string_view text, std::string_view key);
std::string decodeReplyBody(std::string_view body, std::string_view key);
std::string encodeRequestBody(std::string_view text, int keyChoice);
std::string decodeReplyBody(std::string_view body, int keyChoice);

// RFC 4648 with "=" padding and no line breaks. Decoding reads up to the first "=" or the
// first character outside the alphabet; a single left-over character gives nothing.
std::string base64Encode(const void* bytes, size_t length);
std::string base64Decode(std::string_view text);

} // namespace tolvan
