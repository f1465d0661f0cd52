# Another program's reading of card files (python3-vobject, installed for
# the tests only): for each file "== path" and its fields, one per line,
# in the form the people tests print their own reader's.
#   card_fields.py fields FILE...   the first card's fields as a form takes them
#   card_fields.py export FILE...   every property our export writes
import re
import sys

import vobject


def text_of(path):
    data = open(path, 'rb').read()
    if data.startswith(b'\xff\xfe') or data.startswith(b'\xfe\xff'):
        return data.decode('utf-16')
    if data.startswith(b'\xef\xbb\xbf'):
        return data[3:].decode('utf-8')
    try:
        return data.decode('utf-8')
    except UnicodeDecodeError:
        return data.decode('cp1252')


def clean(value):
    if isinstance(value, list):
        value = ' '.join(value)
    return re.sub(r'[\x00-\x1f\x7f]', ' ', value).strip()


def types_of(prop):
    types = [t.upper() for t in prop.singletonparams]
    for t in prop.params.get('TYPE', []):
        types += [x.strip().upper() for x in t.split(',')]
    return types


def date_of(value):
    value = value.split('T')[0]
    m = re.fullmatch(r'(\d{4})-?(\d{2})-?(\d{2})', value)
    return '%s-%s-%s' % m.groups() if m else '1900-01-01'


def fields(card):
    out = []
    c = card.contents
    if 'n' in c:
        n = c['n'][0].value
        out.append(('Last', clean(n.family)))
        out.append(('First', clean(clean(n.given) + ' ' + clean(n.additional))))
    if 'bday' in c:
        out.append(('Born', date_of(c['bday'][0].value)))
    if 'role' in c:
        out.append(('Category', clean(c['role'][-1].value)))
    if 'email' in c:
        out.append(('Email', clean(c['email'][-1].value)))
    if 'url' in c:
        out.append(('Website', clean(c['url'][-1].value)))
    if 'org' in c:
        out.append(('Organisation', ' '.join(clean(p) for p in c['org'][-1].value if clean(p))))
    if 'title' in c:
        out.append(('Title', clean(c['title'][-1].value)))
    for k, tel in enumerate(c.get('tel', [])[:1] + c.get('tel', [])[-1:] if len(c.get('tel', [])) > 1 else c.get('tel', [])):
        types = types_of(tel)
        kind = 'CELL' if 'CELL' in types else 'HOME' if 'HOME' in types else 'WORK' if 'WORK' in types else 'OTHER'
        number = clean(tel.value)
        if number.lower().startswith('tel:'):
            number = number[4:]
        out.append(('Phone%d' % (k + 1), number + '\t' + kind))
    if 'adr' in c:
        a = c['adr'][-1].value
        out.append(('Address', '|'.join(clean(x) for x in (a.street, a.extended, a.city, a.region, a.code, a.country))))
    return out


def export(card):
    out = []
    for prop in card.getChildren():
        name = prop.name.upper()
        # LABEL is left out: this reader cuts its 2.1 value at the first ",".
        if name in ('VERSION', 'LABEL'):
            continue
        types = ','.join(types_of(prop))
        if name == 'N':
            value = '%s|%s' % (clean(prop.value.family), clean(prop.value.given))
        elif name == 'ADR':
            a = prop.value
            value = '|'.join(clean(x) for x in (a.box, a.extended, a.street, a.city, a.region, a.code, a.country))
        else:
            value = prop.value if isinstance(prop.value, str) else str(prop.value)
            value = value.replace('\r\n', '\\n').replace('\n', '\\n')
        out.append((name + ('[' + types + ']' if types else ''), value))
    return out


def main():
    mode, paths = sys.argv[1], sys.argv[2:]
    for path in paths:
        print('== ' + path)
        try:
            card = next(vobject.readComponents(text_of(path), allowQP=True))
            for key, value in (fields(card) if mode == 'fields' else export(card)):
                print(key + '\t' + value)
        except Exception as e:  # the file's error, for the test to show
            print('!! %s' % e)


main()
