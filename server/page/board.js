// The board's page: sending a recording (dropped or picked), following its check until the verdict,
// and the board read again when a game is placed. Every name is set as text, never as HTML.
"use strict";
(() => {
    const watch = document.body.dataset.watch === "1";
    const verdict = document.getElementById("verdict");
    const drop = document.getElementById("drop");
    const picker = document.getElementById("file");
    const maxbytes = 1 << 20;

    function tell(text, kind) {
        verdict.textContent = text;
        verdict.className = kind || "";
    }

    function length(frames) {
        const seconds = Math.floor(frames / 60);
        return Math.floor(seconds / 60) + ":" + String(seconds % 60).padStart(2, "0");
    }

    function localtimes(root) {
        for (const t of root.querySelectorAll("time[datetime]")) {
            const d = new Date(t.getAttribute("datetime"));
            if (!isNaN(d)) {
                t.textContent = d.toLocaleDateString();
                t.title = d.toLocaleString();
            }
        }
    }

    function cell(row, kind, text) {
        const td = document.createElement("td");
        td.className = kind;
        td.textContent = text;
        row.appendChild(td);
        return td;
    }

    function link(parent, href, text, download) {
        const a = document.createElement("a");
        a.href = href;
        a.textContent = text;
        if (download)
            a.setAttribute("download", "");
        parent.appendChild(a);
        parent.appendChild(document.createTextNode(" "));
    }

    async function refresh(mine) {
        const answer = await fetch("/api/v1/board?limit=100", {cache: "no-store"});
        if (!answer.ok)
            return;
        const board = await answer.json();
        const body = document.getElementById("entries");
        body.replaceChildren();
        for (const e of board.entries) {
            const row = document.createElement("tr");
            row.dataset.id = e.id;
            if (e.id === mine)
                row.className = "mine";
            cell(row, "place", String(e.place));
            cell(row, "name", e.name || "\u2014");
            cell(row, "score", String(e.score));
            cell(row, "length", length(e.frames));
            const when = cell(row, "when", "");
            const t = document.createElement("time");
            t.setAttribute("datetime", e.received);
            t.textContent = e.received.slice(0, 10);
            when.appendChild(t);
            const links = cell(row, "links", "");
            if (watch)
                link(links, "/play/?board=" + e.id, "Watch", false);
            link(links, "/api/v1/games/" + e.id + ".mtfr", "Download", true);
            body.appendChild(row);
        }
        if (board.entries.length === 0) {
            const row = document.createElement("tr");
            row.className = "empty";
            const td = cell(row, "", "No game on the board yet: send the first.");
            td.colSpan = 6;
            body.appendChild(row);
        }
        document.getElementById("total").textContent =
            board.total + (board.total === 1 ? " game" : " games") + " on the board.";
        localtimes(body);
        const placed = body.querySelector("tr.mine");
        if (placed)
            placed.scrollIntoView({block: "nearest"});
    }

    async function follow(id) {
        for (let tries = 0; ; ++tries) {
            const answer = await fetch("/api/v1/submissions/" + id, {cache: "no-store"});
            const s = await answer.json();
            if (!answer.ok) {
                tell(s.error || "The board does not know game " + id + ".", "refused");
                return;
            }
            if (s.state === "verified") {
                tell("Verified: " + s.score + " points in " + length(s.frames) +
                     (s.place ? ", place " + s.place + " on the board." : "."), "verified");
                refresh(id);
                return;
            }
            if (s.state === "refused") {
                tell("Refused: " + s.reason, "refused");
                return;
            }
            if (tries >= 4)
                tell("Game " + id + " is waiting for its check" + ".".repeat(1 + tries % 3), "waiting");
            // Most checks take a fraction of a second: look often at first, then less.
            await new Promise((done) => setTimeout(done, tries < 8 ? 250 : tries < 38 ? 1000 : 3000));
        }
    }

    async function send(file) {
        if (!file)
            return;
        if (file.size > maxbytes) {
            tell(file.name + " is larger than a recording can be (1 MiB).", "refused");
            return;
        }
        tell("Sending " + file.name + "...", "waiting");
        try {
            const answer = await fetch("/api/v1/submissions", {
                method: "POST",
                headers: {"Content-Type": "application/octet-stream"},
                body: file,
            });
            const s = await answer.json().catch(() => ({}));
            if (answer.status === 200 || answer.status === 202) {
                if (answer.status === 200)
                    tell("The board has this game already (game " + s.id + ").", "waiting");
                await follow(s.id);
            } else {
                const later = answer.headers.get("Retry-After");
                tell((s.error || "The board could not take it (" + answer.status + ").") +
                     (later && !(s.error || "").includes("taken in") ? " Try again in " + later + " s." : ""),
                     "refused");
            }
        } catch (e) {
            tell("The board cannot be reached: " + e.message, "refused");
        }
    }

    picker.addEventListener("change", () => {
        send(picker.files[0]);
        picker.value = "";
    });
    for (const target of [drop, document.body]) {
        target.addEventListener("dragover", (e) => {
            e.preventDefault();
            drop.classList.add("over");
        });
        target.addEventListener("dragleave", () => drop.classList.remove("over"));
        target.addEventListener("drop", (e) => {
            e.preventDefault();
            e.stopPropagation();
            drop.classList.remove("over");
            send(e.dataTransfer.files[0]);
        });
    }
    localtimes(document);
})();
