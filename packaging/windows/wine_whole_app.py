#!/usr/bin/env python3
"""The whole application for Windows, run under Wine and worked by keyboard (xdotool), as the
whole-app tests work the Linux build: first start with the Server field, sign-in to the demo ERP
on 127.0.0.1, SYNC ALL, a sale with a batch line and a split payment, Save & Print through the
Windows spooler to the capture queue, then a restart that must keep the sign-in, History and an
upload. Wine's windows are not on the accessibility bus, so the run follows the application's log
(route and focus lines) and checks outcomes in the database file, the demo server's record and the
captured receipt.

wine-check sets up the display, the Wine prefix and the capture queue and calls this."""

import argparse
import json
import math
import os
import pwd
import re
import sqlite3
import subprocess
import sys
import time
import urllib.request
from pathlib import Path

FOCUS = "[kalvory.focus] focus: "


class Failure(Exception):
    pass


def step(text):
    print(f"[whole-app {time.strftime('%H:%M:%S')}] {text}", flush=True)


def xdotool(*args, timeout=60):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)


class App:
    """One run of kalvory.exe under Wine, followed through its log."""

    def __init__(self, command, out, name, env):
        self.err_path = out / f"{name}.stderr"
        self.out_path = out / f"{name}.stdout"
        self.proc = subprocess.Popen(
            command, env=env, stdout=open(self.out_path, "wb"), stderr=open(self.err_path, "wb")
        )
        self.cursor = 0
        self.focus_floor = 0

    def log(self):
        return self.err_path.read_bytes().decode("utf-8", "replace")

    def output(self):
        return self.out_path.read_bytes().decode("utf-8", "replace")

    def wait_log(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            log = self.log()
            at = log.find(text, self.cursor)
            if at >= 0:
                self.cursor = at + len(text)
                return
            if self.proc.poll() is not None:
                raise Failure(f"the application ended (code {self.proc.returncode}) waiting for {text!r}")
            time.sleep(0.1)
        raise Failure(f"no {text!r} in the log within {timeout} s")

    def focus_line(self):
        log = self.log()
        at = log.rfind(FOCUS)
        if at < 0 or at < self.focus_floor:
            return None
        end = log.find("\n", at)
        line = log[at + len(FOCUS) : end if end >= 0 else None].rstrip("\r")
        return "" if line == "none" else line

    def focused(self):
        line = self.focus_line()
        return None if line is None else line.split(" | ")[0]

    def focused_object(self):
        line = self.focus_line()
        parts = [] if line is None else line.split(" | ")
        return parts[1] if len(parts) > 1 else None

    def focus_window(self, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = xdotool("search", "--onlyvisible", "--name", "^KALVORY$")
            ids = found.stdout.split()
            if ids and xdotool("windowfocus", "--sync", ids[0]).returncode == 0:
                return
            time.sleep(0.2)
        raise Failure("no visible KALVORY window")

    def focus_newest_window(self):
        found = xdotool("search", "--onlyvisible", "--name", ".")
        ids = [int(i) for i in found.stdout.split()]
        if ids:
            xdotool("windowfocus", "--sync", str(max(ids)))

    def regain_keyboard(self):
        # No window manager hands the keyboard back to the main window when a dialog closes.
        if self.focused() == "":
            mark = len(self.log())
            self.focus_window(5)
            self._wait_new_focus(mark, 1.0)

    def _wait_new_focus(self, mark, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            log = self.log()
            at = log.find(FOCUS, mark)
            if at >= 0 and log.find("\n", at) >= 0:
                return True
            time.sleep(0.05)
        return False

    def key(self, keys):
        xdotool("key", "--delay", "60", keys)

    def type(self, text):
        xdotool("type", "--delay", "40", "--", text)

    def focus_on(self, name, obj=None, max_tabs=40):
        silent = 0
        handed_back = False
        self.regain_keyboard()
        for i in range(max_tabs + 1):
            if self.focused() == name and (obj is None or self.focused_object() == obj):
                return
            if silent == 2 and not handed_back:
                handed_back = True
                silent = 0
                mark = len(self.log())
                self.focus_window(5)
                self._wait_new_focus(mark, 1.0)
                continue
            if i == max_tabs or silent == 3:
                break
            mark = len(self.log())
            self.key("Tab")
            if self._wait_new_focus(mark, 2.0):
                silent = 0
            else:
                silent += 1
        raise Failure(f"Tab never reached {name!r} (focus is on {self.focused()!r})")

    def wait_focus(self, name, timeout=15, obj=None):
        """Waits for the focus on the control named NAME (any name when None) of object OBJ."""
        deadline = time.monotonic() + timeout
        regain = time.monotonic() + 0.3
        newest = time.monotonic() + 1.5
        while (name is not None and self.focused() != name) or (obj is not None and self.focused_object() != obj):
            now = time.monotonic()
            if now > deadline:
                raise Failure(f"{name or obj!r} never got the focus (it is on {self.focused()!r})")
            if now > regain:
                self.regain_keyboard()
                regain = now + 0.3
            if now > newest:
                self.focus_newest_window()  # a window that opened without the keyboard
                newest = now + 1.5
            time.sleep(0.05)

    def close(self, timeout=30):
        """Closes the window as a user does (Alt+F4); the process must end by itself."""
        self.focus_window(5)
        self.key("alt+F4")
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the application did not end after Alt+F4")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)


# ---- the demo server ------------------------------------------------------------------------------


class DemoErp:
    def __init__(self, program, state, out):
        self.proc = subprocess.Popen(
            [program, "--port", "0", "--products", "25", "--page-size", "10", "--seed", "42", "--state-dir", str(state)],
            stdout=subprocess.PIPE,
            stderr=open(out / "demo-erp.stderr", "wb"),
            text=True,
        )
        line = self.proc.stdout.readline()
        m = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
        if not m:
            raise Failure(f"the demo server did not start: {line!r}")
        self.port = int(m.group(1))
        self.state = Path(state)

    def api(self, endpoint, body, token=None):
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.port}/api/{endpoint}",
            data=json.dumps(body).encode(),
            headers={"Content-Type": "application/json", "Accept": "application/json"},
        )
        if token:
            request.add_header("Authorization", f"Bearer {token}")
        with urllib.request.urlopen(request, timeout=30) as answer:
            return json.load(answer)

    def products(self, email, password):
        token = self.api("login", {"email": email, "password": password})["data"]["token"]
        products, page = [], 1
        while True:
            data = self.api("get-offline-products", {"page": page}, token)["data"]
            products += data["data"]
            if not data.get("next_page_url"):
                return products, token
            page += 1

    def uploads(self):
        path = self.state / "uploads.jsonl"
        return [json.loads(l) for l in path.read_text().splitlines() if l.strip()] if path.exists() else []

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


# ---- pricing, as the catalogue prices a line ----------------------------------------------------------


def number(v):
    return float(v) if v not in (None, "") else 0.0


def selling_unit(product):
    units = product["item_units"]
    return next((u for u in units if u["unit_id"] == product["default_unit_id"]), units[0])


def tax_rate(product):
    gst = product["item_gsts"][0]
    return number(gst["gst"]) + number(gst["cess"])


class Line:
    def __init__(self, product, quantity, batch=None):
        unit = selling_unit(product)
        self.product_id = product["id"]
        self.quantity = quantity
        self.price = number(unit["unit_selling_price"])
        self.discount_percent = number(product.get("standard_disc_percentage"))
        self.rate = tax_rate(product)
        self.batch_id = None
        self.unit_id = unit["unit_id"]
        if batch is not None:  # priced back from the batch's MRP: tax out, then the margin
            base = number(batch["mrp"]) / (math.trunc(self.rate) + 100.0) * 100.0 * number(unit["unit_qty"])
            margin = number(product.get("margin"))
            self.price = base / (margin / 100.0 + 1.0) if margin > 0 else base
            self.batch_id = batch["id"]

    def taxable(self):
        gross = self.price * self.quantity
        return gross - gross * self.discount_percent / 100.0

    def total(self):
        return self.taxable() + self.taxable() * self.rate / 100.0


# ---- the receipt ------------------------------------------------------------------------------------------


def receipt_text(data):
    """The printable text of ESC/POS bytes: commands and raster pictures left out, one string per line."""
    out, i, line = [], 0, bytearray()
    while i < len(data):
        b = data[i]
        if b == 0x1B:  # ESC
            c = data[i + 1] if i + 1 < len(data) else 0
            if c == 0x24:  # ESC $: the next column
                line += b" "
            i += {0x40: 2, 0x61: 3, 0x45: 3, 0x21: 3, 0x4D: 3, 0x64: 3, 0x70: 5, 0x74: 3, 0x2D: 3, 0x47: 3, 0x33: 3, 0x32: 2, 0x4A: 3, 0x24: 4, 0x5C: 4}.get(c, 2)
        elif b == 0x1D:  # GS
            c = data[i + 1] if i + 1 < len(data) else 0
            if c == 0x76 and i + 7 < len(data):  # GS v 0: a raster picture
                width, height = data[i + 4] | data[i + 5] << 8, data[i + 6] | data[i + 7] << 8
                i += 8 + width * height
                line += b"<picture>"
            elif c == 0x56:  # cut: GS V m, or GS V m n for the feeding forms
                i += 4 if i + 2 < len(data) and data[i + 2] in (0x41, 0x42, 0x61, 0x62) else 3
            elif c in (0x4C, 0x57):  # left margin, print area width
                i += 4
            else:
                i += 3
        elif b == 0x0A:
            out.append(line.decode("utf-8", "replace"))
            line = bytearray()
            i += 1
        elif b >= 0x20:
            line.append(b)
            i += 1
        else:
            i += 1
    if line:
        out.append(line.decode("utf-8", "replace"))
    return out


def wait_capture(path, mark, timeout=60):
    deadline, seen = time.monotonic() + timeout, -1
    while time.monotonic() < deadline:
        size = path.stat().st_size if path.exists() else 0
        if size > mark and size == seen:
            return path.read_bytes()[mark:]
        seen = size
        time.sleep(0.5)
    raise Failure("no receipt reached the capture queue")


def query(db, sql):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True) as c:
        return c.execute(sql).fetchall()


def shot(out_png):
    if not out_png:
        return
    subprocess.run(["import", "-window", "root", str(out_png)], check=False)


# ---- the run ------------------------------------------------------------------------------------------------


def sell(app, erp, db, capture, shots, email, password):
    """From the first start to a printed invoice; gives what the checks after it need."""
    app.wait_log("route shown: /login", 60)
    banner = app.output()
    if "kalvory" not in banner or "Documents" not in banner:
        raise Failure(f"the database is not in the documents folder: {banner!r}")
    app.focus_window()
    app.wait_focus("Server")
    time.sleep(0.5)
    shot(shots and shots / "sign-in.png")
    app.type(f"http://127.0.0.1:{erp.port}")
    app.focus_on("Email")
    app.type(email)
    app.focus_on("Password")
    app.type(password)
    app.key("Return")
    app.wait_log(f"Server address saved: http://127.0.0.1:{erp.port}/api/")
    app.wait_log("route shown: /home", 60)
    step("signed in; SYNC ALL")

    app.focus_on("Sync Offline Data")
    app.key("space")
    app.wait_log("route shown: /offline-syncing")
    app.focus_on("SYNC ALL")
    app.key("space")
    app.wait_log("Invoice Number Synced", 120)
    app.focus_on("Back")
    app.key("space")
    app.wait_log("route shown: /home")

    # A sale: a scanned item, a batch item from the search, a split payment.
    products, _ = erp.products(email, password)
    by_id = {p["id"]: p for p in products}
    salt, biscuit = by_id[4], by_id[11]
    batch = biscuit["batches"][1]
    search = "biscui"
    downs = 0
    for p in products:
        if p["id"] == biscuit["id"]:
            break
        if any(search in str(p.get(k) or "").lower() for k in ("item_code", "name", "barcode", "internal_barcode")):
            downs += 1
    step("selling: a scanned item and a batch item")
    barcode_field = "Scan barcode or enter barcode"
    app.focus_on(barcode_field)
    app.type(salt["barcode"])
    app.key("Return")
    app.wait_focus("Enter quantity")
    app.type("3")
    app.key("Return")
    app.wait_focus(barcode_field)
    app.focus_on("Select item")
    app.key("space")
    search_field = "Search item code or name"
    app.wait_focus(search_field)
    app.type(search)
    for _ in range(downs):
        app.key("Down")
    app.key("Return")
    # The batch dialog opens with the focus on its first batch that can be chosen.
    app.wait_focus(None, obj="batchChoice")
    app.focus_on(batch["name"], "batchChoice")
    app.key("space")
    app.wait_focus("Enter quantity")
    app.type("2")
    app.key("Return")
    app.wait_focus(search_field)
    app.key("Escape")
    app.focus_on(barcode_field)
    time.sleep(1)
    shot(shots and shots / "counter.png")

    lines = [Line(salt, 3), Line(biscuit, 2, batch)]
    grand = round(sum(l.total() for l in lines))
    cash, card = 100.0, grand - 100.0
    sequence = query(db, "SELECT next_invoice_number FROM invoice_sequence WHERE id = 1")[0][0]
    mark = capture.stat().st_size if capture.exists() else 0

    step(f"paying {grand:.2f}: 100.00 cash, {card:.2f} card; Save & Print")
    app.key("ctrl+s")
    app.wait_focus("Cash")
    app.focus_on("Enter customer name")
    app.type("Meera Iyer")
    app.focus_on("Enter customer mobile")
    app.type("9876543210")
    app.focus_on("Cash", "paymentAmount")
    app.type(f"{cash:.2f}")
    app.key("Down")
    app.wait_focus("Card")
    app.type(f"{card:.2f}")
    app.key("ctrl+p")
    app.wait_log("Offline sale saved successfully")
    app.wait_focus("Select Printer")
    time.sleep(0.5)
    shot(shots and shots / "printer-sheet.png")
    app.key("Return")
    app.wait_log(f'notice: "Invoice saved" - "Invoice {sequence} saved successfully."', 60)
    receipt = wait_capture(capture, mark)
    return {"receipt": receipt, "sequence": sequence, "grand": grand, "cash": cash, "card": card, "lines": lines}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--linux-exe", help="the native build's kalvory, for the reference receipt")
    ap.add_argument("--demo-erp", required=True)
    ap.add_argument("--queue", required=True)
    ap.add_argument("--capture", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--shots", default=os.environ.get("KALVORY_WINDOWS_SHOTS", ""))
    args = ap.parse_args()
    out = Path(args.out)
    shots = Path(args.shots) if args.shots else out
    shots.mkdir(parents=True, exist_ok=True)
    capture = Path(args.capture)
    prefix = Path(os.environ["WINEPREFIX"])
    documents = prefix / "drive_c" / "users" / pwd.getpwuid(os.getuid()).pw_name / "Documents"
    db = documents / "kalvory" / "kalvory.db"
    email, password = "cashier@kalvory.demo", "cashier123"

    env = dict(os.environ)
    # The focus trace is switched on by the qtlogging.ini wine-check puts in the prefix; the
    # program finds its DLLs and plugins beside it, as in a shop.
    env.pop("WINEPATH", None)

    reference = None
    if args.linux_exe:
        # The same sale by the Linux build against a server of its own, on the same display and
        # spooler: its receipt is what the Windows one must equal byte for byte.
        step("reference run: the Linux build, the same keys")
        home = out / "linux-home"
        lenv = dict(os.environ)
        lenv.update(
            HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_DATA_HOME=str(home / ".local/share"),
            XDG_CACHE_HOME=str(home / ".cache"), XDG_RUNTIME_DIR=str(home / "runtime"), QT_QPA_PLATFORM="xcb",
            QT_LOGGING_RULES="kalvory.focus.debug=true", QT_ACCESSIBILITY="0", LC_ALL="C.UTF-8",
        )
        (home / "runtime").mkdir(parents=True, exist_ok=True)
        os.chmod(home / "runtime", 0o700)
        lerp = DemoErp(args.demo_erp, out / "linux-erp-state", out)
        lapp = App([args.linux_exe, "--probe-host", "localhost", "--token-vault", "memory"], out, "linux", lenv)
        try:
            reference = sell(lapp, lerp, home / "Documents" / "kalvory" / "kalvory.db", capture, None, email, password)
        except Failure as e:
            step(f"FAIL (reference run): {e}")
            print("--- last log lines ---\n" + "\n".join(lapp.log().splitlines()[-25:]))
            return 1
        finally:
            lapp.kill()
            lerp.stop()
        (out / "receipt-linux.bin").write_bytes(reference["receipt"])

    erp = DemoErp(args.demo_erp, out / "demo-erp-state", out)
    app = None
    try:
        step("first start of kalvory.exe")
        app = App(["wine", args.exe, "--probe-host", "localhost"], out, "run1", env)
        sold = sell(app, erp, db, capture, shots, email, password)
        receipt, sequence, grand = sold["receipt"], sold["sequence"], sold["grand"]
        cash, card, lines = sold["cash"], sold["card"], sold["lines"]
        (out / "receipt.bin").write_bytes(receipt)
        printed = receipt_text(receipt)
        (out / "receipt.txt").write_text("\n".join(printed) + "\n")
        # The stored sale.
        stored = query(db, "SELECT document_type, invoice_number, customer_name, customer_phone, grand_total FROM offline_sales")
        want = [("invoice", str(sequence), "Meera Iyer", "9876543210", float(grand))]
        got = [(r[0], str(r[1]), r[2], r[3], float(r[4])) for r in stored]
        if got != want:
            raise Failure(f"stored sale {got} != {want}")
        items = query(db, "SELECT product_id, quantity, IFNULL(batch_id, 0), printf('%.4f', total) FROM offline_sale_items ORDER BY id")
        want_items = [(l.product_id, float(l.quantity), l.batch_id or 0, f"{l.total():.4f}") for l in lines]
        if [(a, float(b), c, d) for a, b, c, d in items] != want_items:
            raise Failure(f"stored lines {items} != {want_items}")
        payments = sorted(r[0] for r in query(db, "SELECT printf('%.2f', amount) FROM offline_sale_payments"))
        if payments != sorted([f"{cash:.2f}", f"{card:.2f}"]):
            raise Failure(f"stored payments {payments}")
        step(f"stored: invoice {sequence}, {len(items)} lines, payments {payments}")

        # The receipt, as the printer would get it.
        company = erp.api("get-company-details", {}, erp.products(email, password)[1])["data"]
        shop = company["name"] if isinstance(company, dict) else company[0]["name"]
        flat = " ".join(" ".join(l.split()) for l in printed)
        checks = {
            "starts with ESC @": receipt[:2] == b"\x1b@",
            "ends with a cut": b"\x1dV" in receipt[-8:],
            "shop name first": bool(printed) and printed[0].strip() == shop,
            "INVOICE": any(l.strip() == "INVOICE" for l in printed),
            f"Bill No {sequence}": f"Bill No {sequence}" in flat,
            "customer": "Customer Meera Iyer" in flat,
            # Long names wrap onto lines of their own, so the figures are looked for apart from them.
            "rows for both items": all(t in flat for t in ("3 25.00 75.00", "Iodised Salt", "2 17.58 34.81", "Bourbon")),
            "total quantity": "Total Qty 5" in flat,
            f"net total {grand:.2f}": f"NET TOTAL {grand:.2f}" in flat,
        }
        bad = [k for k, ok in checks.items() if not ok]
        step("receipt: " + ", ".join(f"{k}: {'ok' if v else 'MISSING'}" for k, v in checks.items()) + f" ({len(receipt)} bytes)")
        if bad:
            raise Failure("receipt lacks " + ", ".join(bad))
        if reference is not None:
            same = reference["receipt"] == receipt
            step(f"receipt against the Linux build's: {'identical' if same else 'DIFFERENT'} "
                 f"({len(receipt)} and {len(reference['receipt'])} bytes)")
            if not same:
                raise Failure("the Windows receipt differs from the Linux build's (receipt.bin, receipt-linux.bin)")

        # 3. A restart: the sign-in is kept (the token in the Credential Manager).
        step("closing (Alt+F4) and starting again")
        app.close()
        app = App(["wine", args.exe, "--probe-host", "localhost"], out, "run2", env)
        app.wait_log("route shown: /home", 60)
        if "route shown: /login" in app.log():
            raise Failure("the restart asked to sign in again")
        app.focus_window()
        step("restart kept the sign-in; History and upload")
        app.focus_on("History")
        app.key("space")
        app.wait_log("route shown: /history")
        time.sleep(1)
        shot(shots / "history.png")
        # The stored sale's receipt on screen, as the printer would print it: the newest sale's
        # card opens with Return, its "Preview" asks for a printer sheet that offers "Preview".
        app.focus_on("Sales")
        app.key("Return")
        app.focus_on("Preview", "previewButton")
        app.key("space")
        time.sleep(2)
        shot(shots / "receipt-preview.png")
        app.key("Escape")
        time.sleep(1)
        app.focus_on("Sync To Cloud")
        app.key("space")
        app.wait_log('notice: "Sync Complete"', 90)
        uploads = erp.uploads()
        numbers = [json.dumps(u) for u in uploads]
        if len(uploads) != 1 or str(sequence) not in numbers[0]:
            raise Failure(f"the server accepted {len(uploads)} uploads: {numbers}")
        left = query(db, "SELECT COUNT(*) FROM offline_sales")[0][0]
        step(f"uploaded: the server has invoice {sequence}; {left} sales left on the device")
        app.close()
        step("PASS")
        return 0
    except Failure as e:
        step(f"FAIL: {e}")
        if app:
            tail = app.log().splitlines()[-25:]
            print("--- last log lines ---\n" + "\n".join(tail))
            shot(shots / "failure.png")
        return 1
    finally:
        if app:
            app.kill()
        erp.stop()


if __name__ == "__main__":
    sys.exit(main())
