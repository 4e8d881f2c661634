#!/usr/bin/env python3
"""A second, independent implementation of the envelope and .cvf formats,
written from their description, used by the C++ tests to check that each side
opens what the other seals. Needs only PyNaCl (Debian: python3-nacl).

  crypto_reference.py open-cvf IN OUT PRIVATE_HEX        -> header JSON on stdout
  crypto_reference.py seal-cvf IN OUT PRIVATE_HEX NAME NOTE RECIPIENT...   (NOTE "" for none)
  crypto_reference.py open-envelope ARMOR_FILE PRIVATE_HEX -> content JSON on stdout
  crypto_reference.py seal-envelope TEXT_FILE PRIVATE_HEX RECIPIENT SENT_AT_MS [META] -> armor on stdout
  crypto_reference.py torsion-variants PUBLIC_HEX   -> 16 keys that agree like PUBLIC_HEX, it first
  crypto_reference.py public-keys COUNT             -> COUNT public keys of fresh private keys

A malformed input ends the program with status 2 and the error's text on
stderr, so callers can compare the texts with their own.
"""
import base64
import hashlib
import hmac
import json
import os
import random
import struct
import sys

import nacl.exceptions
from nacl import bindings as nb

CHARSET = "qpzry9x8gf2tvdw0s3jn54khce6mua7l"
GENERATOR = [0x3B6A57B2, 0x26508E6D, 0x1EA119FA, 0x3D4233DD, 0x2A1462B3]
BEGIN = "-----BEGIN SECRET MESSAGE V1-----"
END = "-----END SECRET MESSAGE V1-----"
CHUNK = 1 << 20
# What regular expressions' \s matches: ASCII tab to carriage return and blank,
# no-break space, the Unicode space separators, line and paragraph separators
# and the byte-order mark. Not Python's str.split(), which also splits on
# U+001C..U+001F and U+0085 and keeps U+FEFF.
ARMOR_SPACE = set("\t\n\v\f\r \u00a0\u1680\u2028\u2029\u202f\u205f\u3000\ufeff") | {
    chr(c) for c in range(0x2000, 0x200B)}


class FormatError(Exception):
    pass


# ---- addresses ---------------------------------------------------------------

def polymod(values):
    check = 1
    for value in values:
        top = check >> 25
        check = ((check & 0x1FFFFFF) << 5) ^ value
        for i in range(5):
            if (top >> i) & 1:
                check ^= GENERATOR[i]
    return check


def hrp_expand(hrp):
    return [ord(c) >> 5 for c in hrp] + [0] + [ord(c) & 31 for c in hrp]


def regroup(data, source, target, pad):
    acc, bits, out = 0, 0, []
    for value in data:
        acc = (acc << source) | value
        bits += source
        while bits >= target:
            bits -= target
            out.append((acc >> bits) & ((1 << target) - 1))
    if pad and bits:
        out.append((acc << (target - bits)) & ((1 << target) - 1))
    elif not pad and (bits >= source or (acc << (target - bits)) & ((1 << target) - 1)):
        raise ValueError("bad padding")
    return out


def address_of(key):
    data = regroup(key, 8, 5, True)
    mod = polymod(hrp_expand("cv") + data + [0] * 6) ^ 1
    return "cv1" + "".join(CHARSET[v] for v in data) + "".join(CHARSET[(mod >> 5 * (5 - i)) & 31] for i in range(6))


def key_of(address):
    address = address.lower()
    hrp, _, rest = address.rpartition("1")
    assert hrp == "cv", "not a cv address"
    data = [CHARSET.index(c) for c in rest]
    assert polymod(hrp_expand(hrp) + data) == 1, "bad checksum"
    key = bytes(regroup(data[:-6], 5, 8, False))
    assert len(key) == 32
    return key


# ---- key variants ------------------------------------------------------------------
# X25519 ignores the top bit of a public key and multiplies by a multiple of 8,
# so adding a point of order 8 to a key, or setting its top bit, changes the
# key but not one shared secret. Plain Edwards arithmetic, no library.

P = 2 ** 255 - 19
L = 2 ** 252 + 27742317777372353535851937790883648493
D = -121665 * pow(121666, P - 2, P) % P
SQRT_M1 = pow(2, (P - 1) // 4, P)


def inv(x):
    return pow(x, P - 2, P)


def sqrt(a):
    x = pow(a, (P + 3) // 8, P)
    if x * x % P == a % P:
        return x
    if x * x % P == -a % P:
        return x * SQRT_M1 % P
    return None


def point_with_y(y):
    x = sqrt((y * y - 1) * inv(D * y * y + 1) % P)
    return None if x is None else (x, y)


def add(p1, p2):
    (x1, y1), (x2, y2) = p1, p2
    t = D * x1 * x2 * y1 * y2 % P
    return ((x1 * y2 + y1 * x2) * inv(1 + t) % P, (y1 * y2 + x1 * x2) * inv(1 - t) % P)


def mul(k, point):
    out = (0, 1)
    while k:
        if k & 1:
            out = add(out, point)
        point = add(point, point)
        k >>= 1
    return out


def order8_point():
    rng = random.Random(8)
    while True:
        q = point_with_y(rng.randrange(P))
        if q is None:
            continue
        t = mul(L, q)
        if mul(4, t) != (0, 1):
            return t


def torsion_variants(public):
    u = int.from_bytes(public, "little")
    point = point_with_y((u - 1) * inv(u + 1) % P)
    t8 = order8_point()
    keys = []
    for k in range(8):
        x, y = add(point, mul(k, t8))
        keys.append(((1 + y) * inv(1 - y) % P).to_bytes(32, "little"))
    keys += [key[:31] + bytes([key[31] | 0x80]) for key in keys]
    return keys


# ---- key slots -----------------------------------------------------------------

def hkdf_sha256(ikm, info, length=32):
    prk = hmac.new(b"\0" * 32, ikm, hashlib.sha256).digest()
    out, block, counter = b"", b"", 1
    while len(out) < length:
        block = hmac.new(prk, block + info + bytes([counter]), hashlib.sha256).digest()
        out += block
        counter += 1
    return out[:length]


def seal(key, nonce, plain):
    return nb.crypto_aead_xchacha20poly1305_ietf_encrypt(plain, None, nonce, key)


def unseal(key, nonce, sealed):
    return nb.crypto_aead_xchacha20poly1305_ietf_decrypt(sealed, None, nonce, key)


def public_of(private):
    return nb.crypto_scalarmult_base(private)


def slot_keys(recipients, sender_public):
    keys = []
    for address in recipients:
        key = key_of(address)
        if key not in keys:
            keys.append(key)
    if sender_public not in keys:
        keys.append(sender_public)
    return keys


def wrap_slots(content_key, keys, sender_private):
    eph_private = os.urandom(32)
    slots = []
    for recipient in keys:
        kek = hkdf_sha256(nb.crypto_scalarmult(eph_private, recipient) + nb.crypto_scalarmult(sender_private, recipient),
                          b"corvane/kek/v1")
        slots.append(seal(kek, b"\0" * 24, content_key))
    random.SystemRandom().shuffle(slots)
    return public_of(eph_private), slots


def unwrap_slots(eph_public, sender_public, slots, private):
    kek = hkdf_sha256(nb.crypto_scalarmult(private, eph_public) + nb.crypto_scalarmult(private, sender_public),
                      b"corvane/kek/v1")
    for slot in slots:
        try:
            return unseal(kek, b"\0" * 24, slot)
        except nacl.exceptions.CryptoError:
            continue
    raise FormatError("AuthenticationFailure")


def listed(recipients, sender_public):
    own = address_of(sender_public)
    out = []
    for address in recipients:
        if address != own and address not in out:
            out.append(address)
    return out


# ---- .cvf -------------------------------------------------------------------------

def piece_nonce(prefix, index, count):
    return prefix + struct.pack(">I", index) + bytes([1 if index == count - 1 else 0])


def open_or_fail(key, nonce, sealed):
    try:
        return unseal(key, nonce, sealed)
    except nacl.exceptions.CryptoError:
        raise FormatError("AuthenticationFailure")


def open_cvf(path_in, path_out, private):
    data = open(path_in, "rb").read()
    at = 0

    def take(count, message="Truncated .cvf"):
        nonlocal at
        if len(data) - at < count:
            raise FormatError(message)
        at += count
        return data[at - count:at]

    start = take(5)
    if start[:4] != b"CVF1":
        raise FormatError("Not a .cvf file")
    if start[4] != 1:
        raise FormatError("Unsupported .cvf version: %d" % start[4])
    sender, eph, n = take(32), take(32), take(1)[0]
    if n == 0:
        raise FormatError("No slots in .cvf")
    slots = [take(48) for _ in range(n)]
    prefix = take(19)
    (length,) = struct.unpack(">I", take(4))
    if length < 16 or length > 65536:
        raise FormatError("Bad .cvf header length")
    nonce = take(24)
    sealed_header = take(length)
    key = unwrap_slots(eph, sender, slots, private)
    header = json.loads(open_or_fail(key, nonce, sealed_header).decode("utf-8"))
    size, chunk = header["size"], header["chunk"]
    if size < 0:
        raise FormatError("Bad .cvf size")
    if chunk < 1:
        raise FormatError("Bad chunk size")
    count = 1 if size == 0 else -(-size // chunk)
    with open(path_out, "wb") as out:
        for i in range(count):
            plain = chunk if i < count - 1 else size - chunk * i
            out.write(open_or_fail(key, piece_nonce(prefix, i, count), take(plain + 16, "Truncated .cvf body")))
    if at != len(data):
        raise FormatError("Trailing data after .cvf body")
    header["sender"] = address_of(sender)
    print(json.dumps(header, ensure_ascii=False))


def seal_cvf(path_in, path_out, private, name, note, recipients):
    sender_public = public_of(private)
    keys = slot_keys(recipients, sender_public)
    content_key = os.urandom(32)
    eph_public, slots = wrap_slots(content_key, keys, private)
    plain = open(path_in, "rb").read()
    header = {"name": name, "size": len(plain), "chunk": CHUNK, "sentAt": 1234567890123}
    if note:
        header["note"] = note
    to = listed(recipients, sender_public)
    if to:
        header["to"] = to
    header_nonce, prefix = os.urandom(24), os.urandom(19)
    header_bytes = json.dumps(header, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
    sealed_header = seal(content_key, header_nonce, header_bytes)
    out = bytearray(b"CVF1\x01" + sender_public + eph_public + bytes([len(slots)]) + b"".join(slots))
    out += prefix + struct.pack(">I", len(sealed_header)) + header_nonce + sealed_header
    count = 1 if not plain else -(-len(plain) // CHUNK)
    for i in range(count):
        out += seal(content_key, piece_nonce(prefix, i, count), plain[i * CHUNK:(i + 1) * CHUNK])
    open(path_out, "wb").write(out)


# ---- envelope ----------------------------------------------------------------------

def decode_armor(text):
    begin, end = text.find(BEGIN), text.find(END)
    # The end marker must start after the whole begin marker: the two can
    # share the begin marker's closing dashes.
    if begin < 0 or end < 0 or end < begin + len(BEGIN):
        raise FormatError("Missing armor markers")
    body = "".join(c for c in text[begin + len(BEGIN):end] if c not in ARMOR_SPACE)
    try:
        return base64.b64decode(body.encode("ascii"), validate=True)
    except (ValueError, UnicodeEncodeError):
        raise FormatError("Invalid Base64")


def open_envelope(path, private):
    data = decode_armor(open(path, encoding="utf-8").read())
    if not data:
        raise FormatError("Envelope too short")
    if data[0] != 2:
        raise FormatError("Unsupported envelope version: %d" % data[0])
    if len(data) < 66 or data[65] == 0 or len(data) < 106 + 48 * data[65]:
        raise FormatError("Envelope too short")
    sender, eph, n = data[1:33], data[33:65], data[65]
    slots = [data[66 + 48 * i:114 + 48 * i] for i in range(n)]
    at = 66 + 48 * n
    key = unwrap_slots(eph, sender, slots, private)
    payload = open_or_fail(key, data[at:at + 24], data[at + 24:])

    def too_short():
        return FormatError("Envelope payload too short")

    if len(payload) < 9:
        raise too_short()
    flags = payload[0]
    if flags & ~3:
        raise FormatError("Unsupported payload flags: %d" % flags)
    (sent_at,) = struct.unpack(">q", payload[1:9])
    at, meta, recipients = 9, None, None
    if flags & 1:
        if len(payload) < 13:
            raise too_short()
        (m,) = struct.unpack(">I", payload[9:13])
        if len(payload) < 13 + m:
            raise too_short()
        meta = payload[13:13 + m].decode("utf-8")
        at = 13 + m
    if flags & 2:
        if at >= len(payload):
            raise too_short()
        k = payload[at]
        at += 1
        recipients = []
        for _ in range(k):
            if at >= len(payload) or len(payload) < at + 1 + payload[at]:
                raise too_short()
            length = payload[at]
            recipients.append(payload[at + 1:at + 1 + length].decode("utf-8"))
            at += 1 + length
    print(json.dumps({"sender": address_of(sender), "text": payload[at:].decode("utf-8"), "meta": meta,
                      "sentAt": sent_at, "recipients": recipients, "slots": n}, ensure_ascii=False))


def seal_envelope(path, private, recipient, sent_at, meta=None):
    sender_public = public_of(private)
    keys = slot_keys([recipient], sender_public)
    content_key = os.urandom(32)
    eph_public, slots = wrap_slots(content_key, keys, private)
    to = listed([recipient], sender_public)
    flags = (1 if meta is not None else 0) | (2 if to else 0)
    payload = bytes([flags]) + struct.pack(">q", sent_at)
    if meta is not None:
        payload += struct.pack(">I", len(meta.encode("utf-8"))) + meta.encode("utf-8")
    if to:
        payload += bytes([len(to)]) + b"".join(bytes([len(a.encode())]) + a.encode() for a in to)
    payload += open(path, "rb").read()
    nonce = os.urandom(24)
    data = bytes([2]) + sender_public + eph_public + bytes([len(slots)]) + b"".join(slots) + nonce
    data += seal(content_key, nonce, payload)
    sys.stdout.write(BEGIN + "\n" + base64.b64encode(data).decode() + "\n" + END)


def main(argv):
    command = argv[1]
    try:
        if command == "open-cvf":
            open_cvf(argv[2], argv[3], bytes.fromhex(argv[4]))
        elif command == "seal-cvf":
            seal_cvf(argv[2], argv[3], bytes.fromhex(argv[4]), argv[5], argv[6], argv[7:])
        elif command == "open-envelope":
            open_envelope(argv[2], bytes.fromhex(argv[3]))
        elif command == "seal-envelope":
            seal_envelope(argv[2], bytes.fromhex(argv[3]), argv[4], int(argv[5]), argv[6] if len(argv) > 6 else None)
        elif command == "torsion-variants":
            print("\n".join(key.hex() for key in torsion_variants(bytes.fromhex(argv[2]))))
        elif command == "public-keys":
            print("\n".join(public_of(os.urandom(32)).hex() for _ in range(int(argv[2]))))
        else:
            raise SystemExit("unknown command " + command)
    except FormatError as error:
        sys.stderr.write(str(error) + "\n")
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
