#!/usr/bin/env python3
"""The built application in real X11 windows, used as a person uses it: two instances on one
desktop, driven only by keys and clicks, checked only by what their windows show.

    window_suite.py --build BUILD_DIR [--out DIR] [--only CASE,...] [--sanitized ASAN_RUNTIME]

Every case runs in order on one desktop, so later cases build on what earlier ones sent. A case
that meets a fault not mended yet is listed in PENDING with why, and is skipped unless
TESSARIN_WINDOW_PENDING=1. On a failure the screen, the region read last and its text are kept in
the output folder, beside each process's log."""

import argparse
import os
import pwd
import re
import signal
import sys
import time
import traceback
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import documents  # noqa: E402
from desk import SCREEN, Desk, Failure, Instance, text_contrast, wait_until  # noqa: E402

PENDING = {
}

PASSWORD = "open-4711"
LIST_WIDTH = 540      # the conversation list, in pixels at the suite's scale
PANEL_WIDTH = 520     # the chat's info panel
HEADER_HEIGHT = 100


class Suite:
    def __init__(self, args):
        self.args = args
        self.desk = Desk(args.build, args.out)
        self.docs = self.desk.root / "documents"
        self.tokens = documents.write_all(self.docs)

    # --- set-up ----------------------------------------------------------------------------------

    def start(self):
        self.desk.start()
        env = {}
        if os.geteuid() == 0:
            # The engine's own switch, as the screen tests use it; only the root case goes without.
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        env.update(self.pam_wrapper())
        if self.args.sanitizer_runtime:
            options = os.environ.get("ASAN_OPTIONS", "")
            env["ASAN_OPTIONS"] = (options + ":" if options else "") + \
                f"suppressions={Path(__file__).resolve().parent / 'asan.supp'}"
            # AddressSanitizer's runtime must be the first library loaded, before pam_wrapper.
            env["LD_PRELOAD"] = self.args.sanitizer_runtime + ":" + env["LD_PRELOAD"]
        self.a = Instance(self.desk, "win-a", 0, env)
        self.b = Instance(self.desk, "win-b", 2150, env)

    def pam_wrapper(self):
        """The login password check through pam_wrapper's pam_matrix, as the unlock tests run it."""
        module = next(p for p in ("/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so",
                                  "/usr/lib/pam_wrapper/pam_matrix.so") if os.path.exists(p))
        library = next(p for p in ("/usr/lib/x86_64-linux-gnu/libpam_wrapper.so", "/usr/lib/libpam_wrapper.so")
                       if os.path.exists(p))
        services = self.desk.root / "pam.d"
        services.mkdir()
        (services / "tessarin").write_text(f"auth required {module}\naccount required {module}\n")
        passdb = self.desk.root / "passdb"
        passdb.write_text(f"{pwd.getpwuid(os.geteuid()).pw_name}:{PASSWORD}:tessarin\n")
        return {"LD_PRELOAD": library, "PAM_WRAPPER": "1", "PAM_WRAPPER_SERVICE_DIR": str(services),
                "PAM_MATRIX_PASSWD": str(passdb)}

    # --- places in a main window -----------------------------------------------------------------

    @staticmethod
    def list_region(i):
        x, y, w, h = i.region()
        return (x, y + HEADER_HEIGHT, LIST_WIDTH, h - HEADER_HEIGHT)

    @staticmethod
    def chat_region(i):
        x, y, w, h = i.region()
        return (x + LIST_WIDTH, y, w - LIST_WIDTH, h)

    @staticmethod
    def panel_region(i):
        x, y, w, h = i.region()
        return (x + w - PANEL_WIDTH, y + HEADER_HEIGHT, PANEL_WIDTH, h - HEADER_HEIGHT - 200)

    @staticmethod
    def composer_point(i):
        x, y, w, h = i.region()
        return (x + 1000, y + h - 240)

    # --- steps a person takes --------------------------------------------------------------------

    def open_chat(self, i, peer):
        """Clicks the peer's row in the conversation list."""
        row = self.desk.wait_text(f"{i.name}'s row of {peer}", lambda: self.list_region(i), peer, timeout=30)
        self.desk.click(row.centre)

    def say(self, sender, receiver, token):
        """Types token into the sender's composer, sends it and waits for it in the receiver's chat."""
        self.desk.activate(sender.window)
        self.desk.click(self.composer_point(sender))
        self.desk.type(token)
        self.desk.key("Return")
        self.desk.wait_text(f"{token} in {receiver.name}'s window", lambda: receiver.region(), token, timeout=60)

    def settle(self):
        """Both instances running, nothing open but their main windows, each in the chat with the other."""
        # Off every window, so that no tooltip stays up.
        self.desk.hover((SCREEN[0] // 2, SCREEN[1] - 20))
        for i, peer in ((self.a, "win_beta"), (self.b, "win_alpha")):
            if not i.alive():
                print(f"  ({i.name} had ended with exit code {i.process.returncode}; starting it again)")
                i.start()
                self.open_chat(i, peer)
            try:
                for window, title in i.other_windows().items():
                    if title in ("", "Tessarin"):
                        continue  # a tooltip or a menu, which go by themselves
                    print(f"  (closing {i.name}'s window {title!r} left open)")
                    self.close_window(i, window)
            except Failure as error:
                # A window that no longer answers the window manager: the case before failed on it already.
                print(f"  ({error}; ending {i.name} and starting it again)")
                i.stop()
                i.start()
                self.open_chat(i, peer)
            self.desk.activate(i.window)

    def close_window(self, i, window):
        """Alt+F4, the window manager's close, once the window has the focus (never the main window)."""
        self.desk.activate(window)
        wait_until(f"the focus on {i.name}'s window {window}", lambda: self.desk.active_window() == window, 10)
        self.desk.key("alt+F4")
        i.wait_closed(window)

    def choose_appearance(self, i, name):
        """设置 → 通用 → 外观 → name; leaves the settings window open."""
        self.desk.activate(i.window)
        self.desk.key("ctrl+comma")
        settings = i.wait_window("设置")
        region = lambda: i.region(settings)  # noqa: E731
        self.desk.click(self.desk.wait_text("the settings' 通用", region, "通用", "chi_sim", 30).centre)
        label = self.desk.wait_text("the 外观 row", region, "外观", "chi_sim", 30, whole_line=True)
        x, y, w, h = i.region(settings)
        self.desk.click((x + w - 214, label.centre[1]))
        # The open list's entries are too small for OCR; their order is fixed.
        time.sleep(0.3)
        self.desk.key("Home", *["Down"] * ["跟随系统", "浅色", "深色"].index(name), "Return")
        return settings

    # --- the cases -------------------------------------------------------------------------------

    def case_register(self):
        """Both instances start at the first-run page, register and reach the empty chat list."""
        for i in (self.a, self.b):
            i.start()
        for i, username in ((self.a, "win_alpha"), (self.b, "win_beta")):
            self.desk.wait_text(f"{i.name}'s first-run page", lambda: i.region(), "已有账号", "chi_sim", 90)
            self.desk.activate(i.window)
            self.desk.type(username)
            self.desk.key("Tab")
            self.desk.type("WINDO-WSUIT-E0000-00001")
            self.desk.key("Return")
            self.desk.wait_text(f"{i.name}'s chat list", lambda: i.region(), "未选择聊天", "chi_sim", 90)

    def case_text(self):
        """win-a adds win-b by its user ID and sends a text; win-b sees it and answers."""
        a, b = self.a, self.b
        start = self.desk.wait_text("the empty list's link", lambda: self.list_region(a), "发起会话", "chi_sim", 30)
        self.desk.click(start.centre)
        sheet = a.wait_window("添加朋友")
        self.desk.type(self.desk.user_id("win_beta"))
        self.desk.key("Return")
        a.wait_closed(sheet)
        self.say(a, b, "WIN-4711 hello")
        self.open_chat(b, "win_alpha")
        self.desk.wait_text("the text in win-b's chat", lambda: self.chat_region(b), "WIN-4711", timeout=60)
        self.say(b, a, "WIN-5802 back")

    def case_files(self):
        """win-a sends one file of each previewed kind through the file dialog; win-b gets their cards."""
        a, b = self.a, self.b
        x, y, w, h = a.region()
        self.desk.activate(a.window)
        self.desk.click((x + 684, y + h - 92))
        dialog = a.wait_window("打开")
        self.desk.type(f"{self.docs}/")
        self.desk.key("Return")
        self.desk.type(" ".join(f'"{name}"' for name in self.tokens))
        self.desk.key("Return")
        a.wait_closed(dialog)
        self.desk.wait_text("the files in win-a's composer", lambda: self.chat_region(a), "table.csv", timeout=30)
        self.desk.key("Return")
        for name in self.tokens:
            self.desk.wait_text(f"the card of {name} in win-b", lambda: self.chat_region(b), name, timeout=90)

    def case_hover_card(self):
        """Hovering a received file card shows its tooltip, and the window stays."""
        b = self.b
        card = self.desk.wait_text("the docx card", lambda: self.chat_region(b), "report.docx", timeout=30)
        self.desk.hover((card.centre[0], card.centre[1] + 300))
        self.desk.hover(card.centre)
        self.desk.hover((card.centre[0] + 4, card.centre[1] + 2))
        tip = (card.left - 200, card.top, 1200, 500)
        wait_until("the card's tooltip", lambda: any(
            self.desk.read(tip).find(word) for word in ("Attachments", "report.docx,")), 30)
        if not b.alive():
            raise Failure("win-b ended while the card was hovered")

    def case_read_aloud(self):
        """Reading a received text aloud ("连续朗读") ends by itself, with a speech service or without one
        (Qt's engine then never reports an end, and the failure once looped until the stack ran out)."""
        a, b = self.a, self.b
        self.say(b, a, "WIN-6913 aloud")
        self.desk.activate(a.window)
        text = self.desk.wait_text("WIN-6913 in win-a's chat", lambda: self.chat_region(a), "WIN-6913", timeout=30)
        self.desk.click(text.centre, button=3)
        item = self.desk.wait_text("the message menu's 连续朗读", lambda: (text.left, text.top, 700, 800), "连续",
                                   "chi_sim", timeout=20)
        self.desk.click(item.centre)
        x, y, w, h = a.region()
        bar = (x + LIST_WIDTH, y, w - LIST_WIDTH, HEADER_HEIGHT + 60)
        wait_until("the reading's end", lambda: not self.desk.read(bar, "chi_sim").find("正在朗读"), 30)
        time.sleep(2)
        failures = a.process.log.read_text(errors="replace").count("朗读失败")
        if not a.alive() or failures > 1:
            raise Failure(f"win-a after the reading: alive {a.alive()}, {failures} failures logged")

    def case_emoji_rows(self):
        """Emoji picked in win-a's composer and sent show in colour in win-b's history window, whose rows
        lay colour emoji out as stand-ins of a font the binary makes and draw the emoji over them."""
        a, b = self.a, self.b
        self.desk.activate(a.window)
        self.desk.click(self.composer_point(a))
        self.desk.type("WIN-3141 ")
        x, y, w, h = a.region()
        for _ in range(3):
            self.desk.click((x + 613, y + h - 92))  # the composer's emoji button
            time.sleep(0.8)
            self.desk.click((x + 227, y + h - 901))  # the picker's first face
            time.sleep(0.3)
        self.desk.key("Return")
        self.desk.wait_text("WIN-3141 in win-b's chat", lambda: self.chat_region(b), "WIN-3141", timeout=60)
        self.desk.click(self.open_panel(b).centre)
        history = b.wait_window("与“win_alpha”的聊天记录")
        row = self.desk.wait_text("the emoji row", lambda: b.region(history), "WIN-3141", timeout=30)
        # The faces follow the token on its line, yellow where the rest of the window is grey.
        line = (row.left + row.width, row.top - 10, 300, row.height + 20)
        faces = self.desk.grab(line).find_colour(lambda r, g, bl: r > 200 and 120 < g < 230 and bl < 110, least=60)
        self.close_window(b, history)
        # The info panel closed again, as the next cases find it.
        x, y, w, h = b.region()
        self.desk.click((x + w - 78, y + 84))
        panel = self.panel_region(b)
        wait_until("the info panel to close", lambda: not self.desk.read(panel, "chi_sim").find("查找聊天内容"), 30)
        if not faces:
            raise Failure("the history row shows no colour emoji after WIN-3141")

    def preview(self, name):
        """Opens the card in the preview window and reads the document's own token from its pixels."""
        b = self.b
        card = self.desk.wait_text(f"the card of {name}", lambda: self.chat_region(b), name, timeout=30)
        self.desk.click(card.centre)
        window, (x, y, w, h) = b.wait_window_region(name, 60)
        self.desk.wait_text(f"{name}'s text in its preview", (x, y + 110, w, h - 110), self.tokens[name], timeout=60)
        self.desk.key("ctrl+w")
        b.wait_closed(window)

    def case_preview_pdf(self):
        self.preview("paper.pdf")

    def case_preview_docx(self):
        self.preview("report.docx")

    def case_preview_md(self):
        self.preview("notes.md")

    def case_preview_xlsx(self):
        self.preview("ledger.xlsx")

    def case_preview_csv(self):
        self.preview("table.csv")

    def open_panel(self, i):
        x, y, w, h = i.region()
        self.desk.click((x + w - 78, y + 84))
        return self.desk.wait_text("the info panel", lambda: self.panel_region(i), "查找聊天内容", "chi_sim", 30)

    def case_history_search(self):
        """… → 查找聊天内容, type, clear with the field's button, 图片与视频, close: the window stays alive."""
        a, b = self.a, self.b
        self.desk.click(self.open_panel(b).centre)
        history = b.wait_window("与“win_alpha”的聊天记录")
        region = lambda: b.region(history)  # noqa: E731
        # The newest file's row: the rows of the cases before it stand above the others.
        self.desk.wait_text("the history's rows", region, "table.csv", timeout=30)
        self.desk.type("4711")
        # The topmost 4711 is the query in the field, the next the hit.
        field = self.desk.wait_text("the typed query", region, "4711", timeout=30)
        self.desk.wait_text("the search's hit", region, "WIN-4711", timeout=30)
        wait_until("the other rows to go", lambda: not self.desk.read(region()).find("table.csv"), 30)
        x, y, w, h = b.region(history)
        self.desk.click((x + w - 96, field.centre[1]))
        self.desk.wait_text("all rows after clearing", region, "table.csv", timeout=30)
        self.desk.click(self.desk.wait_text("the 图片与视频 tab", region, "图片与视频", "chi_sim", 30).centre)
        time.sleep(1)  # what a person does next is unhurried; the fault struck within this second
        self.close_window(b, history)
        self.say(b, a, "ALIVE-6020")

    def case_restart(self):
        """win-b quits and starts again: its keys come back from the keychain, its chat from its store."""
        b = self.b
        self.quit(b)
        b.start()
        self.desk.wait_text("the conversation after the restart", lambda: self.list_region(b), "win_alpha", timeout=60)
        self.open_chat(b, "win_alpha")
        self.desk.wait_text("the chat after the restart", lambda: self.chat_region(b), "table.csv", timeout=60)

    def quit(self, i):
        """Ctrl+Q, then the instance must be gone within a minute with exit code 0 and no sanitizer report."""
        self.desk.activate(i.window)
        self.desk.key("ctrl+q")
        try:
            code = i.process.wait(60)
        except Exception:
            raise Failure(f"{i.name} still runs a minute after Ctrl+Q")
        log = i.process.log.read_text(errors="replace")
        reports = [line for line in log.splitlines()
                   if "Sanitizer" in line and "ERROR" in line or "runtime error:" in line]
        leaks = [leak for leak in log.split("\n\n") if " leak of " in leak]
        if reports == ["==%d==ERROR: LeakSanitizer: detected memory leaks" % i.process.pid] \
                and not any(map(our_frames, leaks)):
            # All of the application's code is in its executable; these leaks have none of it on their
            # stacks (Mesa's GLX state, once per process, whose driver is often unloaded by then).
            self.desk.step(f"{i.name}: leaks without a frame of the application: {len(leaks)}")
            return
        if code != 0 or reports:
            raise Failure(f"{i.name} ended with exit code {code} {reports[:3]} (log: {i.process.log})")

    def case_info_panel_contrast(self):
        """Every label of an open info panel stays legible through light → dark → light."""
        b = self.b
        self.desk.activate(b.window)
        self.open_panel(b)
        reading = self.desk.read(self.panel_region(b), "chi_sim+eng")
        labels = {}
        for text in ("win_a", "添加", "查找聊天内容", "消息免打扰", "置顶聊天", "清空聊天记录"):
            box = reading.find(text)
            if not box:
                raise Failure(f"the panel's label {text!r} was not read in the light appearance")
            labels[text] = box.grown(6)
        panel = self.panel_region(b)
        try:
            for appearance, dark in ((None, False), ("深色", True), ("浅色", False)):
                if appearance:
                    settings = self.choose_appearance(b, appearance)
                    wait_until(f"the panel in {appearance}",
                               lambda: (self.desk.grab(panel).mean_luminance() < 0.3) == dark, 30)
                    # A label that keeps the old colour would show by now; a person would have seen it.
                    time.sleep(0.5)
                    self.close_window(b, settings)
                screen = self.desk.grab()
                ratios = {text: round(text_contrast(screen.crop(box.region)), 2) for text, box in labels.items()}
                self.desk.step(f"contrast in {appearance or 'the first appearance'}: {ratios}")
                weak = {text: ratio for text, ratio in ratios.items() if ratio < 3}
                if weak:
                    raise Failure(f"labels without contrast in {appearance or 'the first appearance'}: {weak}")
        except Failure as error:
            # The cases after this one read the light appearance.
            if b.alive() and self.desk.grab(panel).mean_luminance() < 0.3:
                shown = self.desk.keep("info_panel_contrast-dark")[0]
                self.close_window(b, self.choose_appearance(b, "浅色"))
                raise Failure(f"{error} (the screen in the dark: {shown})") from None
            raise

    def case_lock(self):
        """Ctrl+L locks; a wrong login password is refused with a reason, the right one unlocks."""
        b = self.b
        self.desk.activate(b.window)
        self.desk.key("ctrl+l")
        region = lambda: b.region()  # noqa: E731
        # The first lock of a run may ask for the password that will unlock it.
        asked = wait_until("the lock page or the password it asks for first", lambda: next(
            (w for w, t in b.other_windows().items() if t == "系统登录密码"), None) or self.desk.read(
            region(), "chi_sim").find("已锁定"), 30)
        if isinstance(asked, int):
            self.desk.type(PASSWORD)
            self.desk.key("Return")
            b.wait_closed(asked)
            self.desk.wait_text("the lock page", region, "已锁定", "chi_sim", 30)
        note = self.desk.wait_text("the lock page's note", region, "使用系统登录密码解锁", "chi_sim", 30)
        x, y, w, h = b.region()
        # White on green, which OCR does not read: the button is the green below the note.
        below = (x, note.top + note.height, w, 400)
        for password, outcome in (("wrong-1234", "密码不正确"), (PASSWORD, None)):
            button = wait_until("the green unlock button", lambda: self.desk.grab(below).find_colour(
                lambda r, g, b: g >= 150 and g - r >= 80 and g - b >= 40, 400), 30)
            self.desk.click(button.centre)
            dialog = b.wait_window("系统登录密码")
            self.desk.type(password)
            self.desk.key("Return")
            b.wait_closed(dialog)
            if outcome:
                self.desk.wait_text("the refusal", region, outcome, "chi_sim", 30)
        self.desk.wait_text("the chat after unlocking", lambda: self.chat_region(b), "win_alpha", timeout=30)

    def case_root_preview(self):
        """As root with the engine's sandbox on, a preview shows its failure view and the application lives on."""
        if os.geteuid() != 0:
            raise Skip("needs root")
        a, b = self.a, self.b
        b.stop()
        b.start(QTWEBENGINE_DISABLE_SANDBOX=None)
        self.open_chat(b, "win_alpha")
        # The newest card, which later messages cannot have pushed out of view.
        card = self.desk.wait_text("the csv card", lambda: self.chat_region(b), "table.csv", timeout=30)
        self.desk.click(card.centre)
        window = b.wait_window("table.csv", 60)
        region = lambda: b.region(window)  # noqa: E731
        self.desk.wait_text("the failure view's reason", region, "以管理员身份运行时无法安全预览文档", "chi_sim", 60)
        self.desk.key("ctrl+w")
        b.wait_closed(window)
        self.say(b, a, "ROOT-7301")


    def case_quit(self):
        """Ctrl+Q ends each instance within a minute, with exit code 0 and no sanitizer report."""
        for i in (self.a, self.b):
            self.quit(i)


def our_frames(leak):
    """The frames of a leak report that lie in the application's executable, which holds all its code."""
    return [line for line in leak.splitlines()
            if line.strip().startswith("#") and re.search(r"/tessarin\+0x| tessarin::|/(Tessarin\w*|Platform)/", line)]


class Skip(Exception):
    pass


CASES = ["register", "text", "files", "hover_card", "preview_pdf", "preview_docx", "preview_md", "preview_xlsx",
         "preview_csv", "read_aloud", "emoji_rows", "history_search", "restart", "info_panel_contrast", "lock", "root_preview", "quit"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", default="window-out")
    parser.add_argument("--only", default="", help="comma-separated cases (register, text and files always run)")
    parser.add_argument("--sanitized", metavar="RUNTIME", dest="sanitizer_runtime", default="",
                        help="the build is instrumented; RUNTIME is AddressSanitizer's shared library")
    args = parser.parse_args()
    only = set(filter(None, args.only.split(",")))
    run_pending = os.environ.get("TESSARIN_WINDOW_PENDING") == "1"
    # A runner's time-out ends the suite with SIGTERM: end the desktop first.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    suite = Suite(args)
    results = []
    began = time.monotonic()
    try:
        suite.start()
        for name in CASES:
            if only and name not in only and name not in ("register", "text", "files"):
                continue
            if name in PENDING and not run_pending:
                results.append((name, "PENDING", PENDING[name]))
                print(f"[ PENDING ] {name}: {PENDING[name]}", flush=True)
                continue
            start = time.monotonic()
            print(f"[ RUN     ] {name}", flush=True)
            try:
                if name != "register":
                    suite.settle()
                getattr(suite, "case_" + name)()
                results.append((name, "OK", ""))
                print(f"[      OK ] {name} ({time.monotonic() - start:.1f} s)", flush=True)
            except Skip as skip:
                results.append((name, "SKIPPED", str(skip)))
                print(f"[ SKIPPED ] {name}: {skip}", flush=True)
            except Exception as error:  # a failed case keeps its evidence and lets the next ones run
                detail = str(error) if isinstance(error, Failure) else traceback.format_exc()
                paths = suite.desk.keep(name)
                results.append((name, "FAILED", detail))
                print(f"[  FAILED ] {name} ({time.monotonic() - start:.1f} s): {detail}", flush=True)
                print("            evidence: " + ", ".join(map(str, paths)), flush=True)
                if name in ("register", "text", "files"):
                    break
    finally:
        suite.desk.close()
    failed = [name for name, outcome, _ in results if outcome == "FAILED"]
    print(f"window suite: {len(results)} cases in {time.monotonic() - began:.0f} s, "
          f"{sum(o == 'OK' for _, o, _ in results)} passed, {len(failed)} failed"
          + (f" ({', '.join(failed)})" if failed else "")
          + f"; logs and evidence in {Path(args.out).resolve()}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
