"""Small xBase files written byte by byte for the tool's tests, as the format's documents
describe them, and the tag order of a compound index read back the same way.

table(): a .dbf of the given fields and records. index(): a compact compound index (.cdx)
whose tags each fit one leaf, their headers in the order given (the order they were made),
the tag directory sorted by name. tag_order(): the tags of a .cdx by the place of their
headers in the file, as xBase engines number them."""

import struct

PAGE = 512
HEADER = 1024
NO_PAGE = 0xFFFFFFFF


def table(path, fields, records, version=0x03, language_driver=0, count=None,
          header_extra=b'', end_mark=b'\r', record_length=None, deleted=()):
    """fields: (name bytes or str, type letter, length, decimals); records: tuples of field
    bytes (each padded or cut to its length). `count` is the header's record count (the
    records' number unless given); `header_extra` follows the end mark inside the header."""
    descriptors = b''
    offset = 1
    for name, kind, length, decimals in fields:
        name = name.encode('ascii') if isinstance(name, str) else name
        descriptors += struct.pack('<11sc4xBB14x', name, kind.encode('ascii'), length & 0xFF,
                                   decimals)
        offset += length
    header_length = 32 + len(descriptors) + len(end_mark) + len(header_extra)
    if record_length is None:
        record_length = offset
    count = len(records) if count is None else count
    header = struct.pack('<B3BIHH', version, 124, 1, 2, count, header_length, record_length)
    header += bytes(17) + bytes([language_driver]) + bytes(2)
    body = b''
    for n, values in enumerate(records, 1):
        row = b'*' if n in deleted else b' '
        for (_, kind, length, _), value in zip(fields, values):
            value = value.encode('latin-1') if isinstance(value, str) else value
            fill = b'\0' if kind in 'IBTY@+' else b' '
            row += value[:length].ljust(length, fill) if kind != 'N' else value.rjust(length)
        body += row[:record_length].ljust(record_length, b' ')
    with open(path, 'wb') as f:
        f.write(header + descriptors + end_mark + header_extra + body + b'\x1a')


def _leaf(entries, key_length, fill):
    """One root leaf holding every (key, record) in the order given."""
    count_bits = key_length.bit_length()
    highest = max([record for _, record in entries] + [1])
    entry_bytes = 3
    while 8 * entry_bytes - 2 * count_bits < highest.bit_length():
        entry_bytes += 1
    record_bits = 8 * entry_bytes - 2 * count_bits
    table_bytes, key_bytes, previous = b'', b'', b''
    for key, record in entries:
        assert len(key) == key_length, (key, key_length)
        trailing = len(key) - len(key.rstrip(bytes([fill])))
        duplicate = 0
        while duplicate < min(len(previous), key_length - trailing) and \
                previous[duplicate] == key[duplicate]:
            duplicate += 1
        value = record | duplicate << record_bits | trailing << (record_bits + count_bits)
        table_bytes += value.to_bytes(entry_bytes, 'little')
        key_bytes = key[duplicate:key_length - trailing] + key_bytes
        previous = key
    free = PAGE - 24 - len(table_bytes) - len(key_bytes)
    assert free >= 0, 'keys do not fit one leaf'
    mask = (1 << count_bits) - 1
    head = struct.pack('<HHIIHIBBBBBB', 3, len(entries), NO_PAGE, NO_PAGE, free,
                       (1 << record_bits) - 1, mask, mask, record_bits, count_bits, count_bits,
                       entry_bytes)
    return head + table_bytes + bytes(free) + key_bytes


def _header(root, key_length, options, key, condition=b'', descending=False, reserved=None):
    header = bytearray(HEADER)
    struct.pack_into('<IIIHBB', header, 0, root, 0, 0, key_length, options, 1)
    for at, text in (reserved or {}).items():
        header[at:at + len(text)] = text
    struct.pack_into('<HHHHH', header, 502, 1 if descending else 0, len(key) + 1,
                     len(condition) + 1, 0, len(key) + 1)
    header[512:512 + len(key)] = key
    header[513 + len(key):513 + len(key) + len(condition)] = condition
    return bytes(header)


def index(path, tags):
    """tags: dicts with name, key (expression), length, entries [(key bytes, record)] in key
    order, and optionally condition, unique, descending, numeric (keys filled with NULs) and
    reserved {offset: bytes} for the header's reserved area."""
    image = bytearray(HEADER + PAGE)
    offsets = {}
    for tag in tags:
        at = len(image)
        offsets[tag['name']] = at
        options = 0x60 | (1 if tag.get('unique') else 0) | (8 if tag.get('condition') else 0)
        fill = 0 if tag.get('numeric') else 0x20
        image += _header(at + HEADER, tag['length'], options, tag['key'].encode('latin-1'),
                         tag.get('condition', '').encode('latin-1'), tag.get('descending'),
                         tag.get('reserved'))
        image += _leaf(tag['entries'], tag['length'], fill)
    directory = [(name.encode('ascii').ljust(10), at) for name, at in sorted(offsets.items())]
    image[0:HEADER] = _header(HEADER, 10, 0xE0, b'')
    image[HEADER:HEADER + PAGE] = _leaf(directory, 10, 0x20)
    with open(path, 'wb') as f:
        f.write(image)


def read_tree(data, page, key_length, fill=b' '):
    """Every (key, record) of the tree whose root is at `page`, in order; `fill` is the byte
    cut off the keys' ends (NUL for dates and numbers)."""
    attributes, count = struct.unpack_from('<HH', data, page)
    if not attributes & 2:  # interior: key, record BE, child BE
        entries = []
        for i in range(count):
            at = page + 12 + i * (key_length + 8)
            child = struct.unpack_from('>I', data, at + key_length + 4)[0]
            entries += read_tree(data, child, key_length, fill)
        return entries
    _, record_mask, _, _, record_bits, count_bits, _, entry_bytes = \
        struct.unpack_from('<HIBBBBBB', data, page + 12)
    entries, previous, end = [], b'', page + PAGE
    for i in range(count):
        at = page + 24 + i * entry_bytes
        value = int.from_bytes(data[at:at + entry_bytes], 'little')
        duplicate = (value >> record_bits) & ((1 << count_bits) - 1)
        trailing = (value >> (record_bits + count_bits)) & ((1 << count_bits) - 1)
        stored = key_length - duplicate - trailing
        key = previous[:duplicate] + data[end - stored:end] + fill * trailing
        end -= stored
        entries.append((key, value & record_mask))
        previous = key
    return entries


def tag_order(path):
    """The tag names of a compound index in the order of their headers in the file."""
    with open(path, 'rb') as f:
        data = f.read()
    root = struct.unpack_from('<I', data, 0)[0]
    directory = read_tree(data, root, 10)
    return [key.rstrip(b' \0').decode('latin-1') for key, _ in sorted(directory, key=lambda e: e[1])]


def header_bytes(path, name):
    """The 1024 header bytes of a tag."""
    with open(path, 'rb') as f:
        data = f.read()
    root = struct.unpack_from('<I', data, 0)[0]
    for key, at in read_tree(data, root, 10):
        if key.rstrip(b' \0').decode('latin-1') == name:
            return data[at:at + HEADER]
    raise KeyError(name)
