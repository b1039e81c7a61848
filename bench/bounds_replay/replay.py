"""The bad-input replay against a running server (run-bounds-replay.sh starts it): bounded loops,
each answer's size and first words, and the server's resident size sampled while they run."""
import argparse, http.cookiejar, json, os, sys, threading, time, urllib.request, uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'workbook_check'))
import hostile_file  # noqa: E402  the workbooks the upload tests refuse


def rss_kib(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


class Client:
    def __init__(self, base):
        self.base = base
        self.jar = http.cookiejar.CookieJar()

    def opener(self):
        return urllib.request.build_opener(urllib.request.HTTPCookieProcessor(self.jar))

    def post(self, path, body, ctype='application/json'):
        data = body if isinstance(body, bytes) else body.encode()
        req = urllib.request.Request(self.base + path, data=data, headers={'Content-Type': ctype})
        try:
            with self.opener().open(req, timeout=600) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def upload(self, path, field, name, content):
        boundary = uuid.uuid4().hex
        body = (('--%s\r\nContent-Disposition: form-data; name="%s"; filename="%s"\r\n'
                 'Content-Type: application/octet-stream\r\n\r\n') % (boundary, field, name)).encode()
        body += content + ('\r\n--%s--\r\n' % boundary).encode()
        return self.post(path, body, 'multipart/form-data; boundary=' + boundary)


def at_once(label, calls, pid=None):
    results = [None] * len(calls)
    def run(i):
        results[i] = calls[i]()
    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(calls))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for status, body in results:
        print('  %-14s %3d %9d bytes  %s' % (label, status, len(body), body[:100].decode('utf-8', 'replace').strip()))


def main():
    p = argparse.ArgumentParser()
    for a in ('base', 'user', 'password', 'work'):
        p.add_argument('--' + a, required=True)
    p.add_argument('--pid', type=int, required=True)
    p.add_argument('--rounds', type=int, default=3)
    a = p.parse_args()
    c = Client(a.base)
    status, body = c.post('/main/auth/dologin', json.dumps({'Username': a.user, 'Password': a.password}))
    if b'"OK"' not in body:
        raise SystemExit('login failed: %s' % body[:200])
    book = os.path.join(a.work, 'rows.xlsx')
    hostile_file.write(book, 'rows', 400000)
    content = open(book, 'rb').read()
    print('workbook of 400,000 rows: %d bytes' % len(content))
    deep = '{"a":' + '[' * 200000 + ']' * 200000 + '}'
    nameless = json.dumps({'Data': [{'x': n} for n in range(200000)]})

    peak = [0]
    done = threading.Event()
    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], rss_kib(a.pid))
            time.sleep(0.02)
    before = rss_kib(a.pid)
    sampler = threading.Thread(target=sample)
    sampler.start()
    def phase(label):
        # Once the server is quiet it hands free pages back: the figure a second later is what it keeps.
        now = rss_kib(a.pid)
        time.sleep(1)
        print('  -- server RSS after the %s: %d MiB, a second later %d MiB' % (label, now // 1024, rss_kib(a.pid) // 1024))
    for r in range(a.rounds):
        print('round %d' % (r + 1))
        at_once('metric upload', [lambda: c.upload('/rud-ev/metricupload/uploadmetricfile', 'data-file', 'm.xlsx', content)] * 3 +
                [lambda: c.upload('/rud-ev/metricupload/uploadnonito', 'data-file', 'n.xlsx', content)] * 3)
        phase('uploads')
        at_once('usage grid', [lambda b=b: c.post('/rud-ev/acl/getappusagedetails', b) for b in
                               ['{', '[]', '{}', '{"Take":"x"}', '{"$where":1}', deep, '{"Take":100000000}',
                                '{"Take":0}', '{"LoginID":"x"}']])
        phase('grid requests')
        at_once('master waves', [lambda: c.post('/rud-ev/map/savemasterwave', nameless)])
        phase('wave save')
        at_once('portfolios', [lambda: c.post('/rud-ev/businessconfig/saveportfolio', nameless),
                               lambda: c.post('/rud-ev/businessconfig/saveportfolio', '{"Data":[' + deep + ']}')])
        phase('portfolio saves')
        at_once('wave list', [lambda: c.post('/rud-ev/map/getmasterwavebycountry', '{"Country":""}')])
    done.set()
    sampler.join()
    print('server RSS: before %d MiB, highest %d MiB, after %d MiB (goal: below 300 MiB)' %
          (before // 1024, peak[0] // 1024, rss_kib(a.pid) // 1024))


if __name__ == '__main__':
    main()
