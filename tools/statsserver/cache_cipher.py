#!/usr/bin/env python3
"""The statistics cache file's cipher, written from its description apart from the client's
code so that each checks the other: AES's rounds on a 4x4 byte state (data bytes column by
column), one 16-byte key added in all eleven key additions with its bytes laid in row by row,
ECB over zero-padded text, and the letter-pair text ("a" plus each half-byte).

usage: cache_cipher.py encode KEYTEXT HEX...      prints the letter-pair text of the bytes
       cache_cipher.py decode KEYTEXT LETTERS...  prints the plain bytes (up to the first zero) as hex
       cache_cipher.py block KEYTEXT HEX...       prints one encrypted block as hex
One line for each argument after the key text.
"""
import sys


def xtime(b):
    b <<= 1
    return (b ^ 0x11B) if b & 0x100 else b


def gmul(a, b):
    product = 0
    while b:
        if b & 1:
            product ^= a
        a = xtime(a)
        b >>= 1
    return product


def make_sbox():
    # Multiplicative inverse in GF(2^8) through powers of the generator 3, then the affine
    # map of FIPS-197 5.1.1.
    power, log = [0] * 255, [0] * 256
    x = 1
    for i in range(255):
        power[i] = x
        log[x] = i
        x = gmul(x, 3)
    inverse = [0] + [power[(255 - log[a]) % 255] for a in range(1, 256)]
    box = []
    for a in range(256):
        x = inverse[a]
        y = x
        for shift in range(1, 5):
            y ^= ((x << shift) | (x >> (8 - shift))) & 0xFF
        box.append(y ^ 0x63)
    return box


SBOX = make_sbox()
INV_SBOX = [0] * 256
for i, v in enumerate(SBOX):
    INV_SBOX[v] = i


def load(block):
    return [[block[r + 4 * c] for c in range(4)] for r in range(4)]


def store(state):
    return bytes(state[r][c] for c in range(4) for r in range(4))


def add_key(state, key):
    for r in range(4):
        for c in range(4):
            state[r][c] ^= key[4 * r + c]


def mix(state, matrix):
    for c in range(4):
        column = [state[r][c] for r in range(4)]
        for r in range(4):
            state[r][c] = 0
            for k in range(4):
                state[r][c] ^= gmul(matrix[(k - r) % 4], column[k])


def encrypt_block(block, key):
    state = load(block)
    add_key(state, key)
    for rnd in range(1, 11):
        state = [[SBOX[v] for v in row] for row in state]
        state = [state[r][r:] + state[r][:r] for r in range(4)]
        if rnd < 10:
            mix(state, [2, 3, 1, 1])
        add_key(state, key)
    return store(state)


def decrypt_block(block, key):
    state = load(block)
    add_key(state, key)
    for rnd in range(10):
        state = [state[r][4 - r:] + state[r][:4 - r] if r else state[r] for r in range(4)]
        state = [[INV_SBOX[v] for v in row] for row in state]
        add_key(state, key)
        if rnd < 9:
            mix(state, [14, 11, 13, 9])
    return store(state)


def encode(plain, key):
    padded = plain + b"\0" * (-len(plain) % 16)
    cipher = b"".join(encrypt_block(padded[i:i + 16], key) for i in range(0, len(padded), 16))
    return "".join(chr(97 + (b >> 4)) + chr(97 + (b & 15)) for b in cipher)


def decode(letters, key):
    data = bytes(((ord(letters[i]) - 97) * 16 + ord(letters[i + 1]) - 97) % 256
                 for i in range(0, len(letters) - 1, 2))
    whole = len(data) // 16 * 16
    plain = b"".join(decrypt_block(data[i:i + 16], key) for i in range(0, whole, 16))
    return plain.split(b"\0")[0]


def main(argv):
    if len(argv) < 4 or argv[1] not in ("encode", "decode", "block"):
        sys.stderr.write(__doc__)
        return 1
    key = argv[2].encode("utf-8")[:16]
    if len(key) < 16:
        sys.stderr.write("the key text needs 16 bytes\n")
        return 1
    for argument in argv[3:]:
        if argv[1] == "encode":
            print(encode(bytes.fromhex(argument), key))
        elif argv[1] == "decode":
            print(decode(argument, key).hex())
        else:
            print(encrypt_block(bytes.fromhex(argument), key).hex())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
