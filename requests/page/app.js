// The guests' page: find a song, ask for it under a name, see the queue.
// Every name from the library or from a guest is set as text, never as
// markup: a file may be called anything.
"use strict";

(function () {
  const SEARCH_DELAY_MS = 250;
  const MESSAGE_MS = 6000;
  const QUEUE_EVERY_MS = 2500;
  const NAME_MAX = 40;
  const NAME_KEY = "cantora.singer";

  const $ = (id) => document.getElementById(id);
  const ui = {
    search: $("search"), results: $("results"), noResults: $("no-results"), more: $("more"),
    message: $("message"),
    nameForm: $("name-form"), name: $("name"), nameSong: $("name-song"), nameCancel: $("name-cancel"),
    singerLine: $("singer-line"), singerName: $("singer-name"), changeName: $("change-name"),
    mine: $("mine"), noMine: $("no-mine"),
    now: $("now"), next: $("next"), noNext: $("no-next"),
  };

  // The night's key, from the address the screen's code gave, and this
  // phone's own token. The server's cookies carry both too; keeping them
  // here as well keeps a phone that refuses cookies working. The key then
  // leaves the address bar, so that it is not shown or kept in the history.
  function remembered(name, value) {
    try {
      if (value) sessionStorage.setItem(name, value);
      return sessionStorage.getItem(name) || value;
    } catch (e) {
      return value;
    }
  }
  const key = remembered("cantora.key", new URLSearchParams(location.search).get("k"));
  let phone = remembered("cantora.phone", null);
  if (location.search) history.replaceState(null, "", location.pathname + location.hash);

  function apiUrl(path, params) {
    const query = new URLSearchParams(params || {});
    if (key) query.set("k", key);
    const text = query.toString();
    return text ? path + "?" + text : path;
  }

  class ApiError extends Error {}

  // The server's own words on a refusal; ours when it gave none.
  async function call(method, path, params, body) {
    const options = { method: method, headers: {}, credentials: "same-origin", cache: "no-store" };
    if (phone) options.headers["X-Phone"] = phone;
    if (method !== "GET") options.headers["Content-Type"] = "application/json";
    if (body !== undefined) options.body = JSON.stringify(body);
    let response;
    try {
      response = await fetch(apiUrl(path, params), options);
    } catch (e) {
      throw new ApiError("Cannot reach the karaoke. Are you on its Wi-Fi?");
    }
    const given = response.headers.get("X-Phone");
    if (given) phone = remembered("cantora.phone", given);
    if (response.status === 204) return null;
    let data = null;
    try {
      data = await response.json();
    } catch (e) {
      data = null;
    }
    if (!response.ok) {
      if (data && typeof data.error === "string" && data.error) throw new ApiError(data.error);
      if (response.status === 403) throw new ApiError("This page has an old key. Scan the code on the screen again.");
      throw new ApiError("The karaoke said no (" + response.status + ").");
    }
    return data;
  }

  let messageTimer = 0;

  // One line at the top for a while: what happened, or the server's no.
  function say(text, isError) {
    clearTimeout(messageTimer);
    ui.message.textContent = text;
    ui.message.classList.toggle("error", !!isError);
    ui.message.hidden = !text;
    if (text) messageTimer = setTimeout(() => say("", false), MESSAGE_MS);
  }

  function clear(list) {
    while (list.firstChild) list.removeChild(list.firstChild);
  }

  function textElement(tag, className, text) {
    const element = document.createElement(tag);
    if (className) element.className = className;
    element.textContent = text;
    return element;
  }

  function button(className, text, onClick) {
    const element = textElement("button", className, text);
    element.type = "button";
    element.addEventListener("click", onClick);
    return element;
  }

  // --- The singer's name, asked once and kept on the phone.

  // Control and format characters would garble the screen's note; the
  // server drops them too, and counts what is left.
  function cleanName(text) {
    const plain = String(text).replace(/[\p{Cc}\p{Cf}]/gu, "").replace(/\s+/g, " ").trim();
    return Array.from(plain).slice(0, NAME_MAX).join("").trim();
  }

  function storedName() {
    try {
      return cleanName(localStorage.getItem(NAME_KEY) || "");
    } catch (e) {
      return "";
    }
  }

  let singer = storedName();
  // The song waiting for a name before it can be asked for.
  let pendingSong = null;

  function showSinger() {
    ui.singerName.textContent = singer;
    ui.singerLine.hidden = !singer;
  }

  function askName(song) {
    pendingSong = song;
    ui.nameSong.textContent = song ? "to sing \u201c" + song.name + "\u201d" : "";
    ui.nameSong.hidden = !song;
    ui.name.value = singer;
    ui.nameForm.hidden = false;
    ui.nameForm.scrollIntoView({ block: "nearest" });
    ui.name.focus();
  }

  ui.nameForm.addEventListener("submit", (event) => {
    event.preventDefault();
    const name = cleanName(ui.name.value);
    if (!name) {
      ui.name.value = "";
      ui.name.focus();
      return;
    }
    singer = name;
    try {
      localStorage.setItem(NAME_KEY, singer);
    } catch (e) {
      // Private browsing: the name lasts as long as the page.
    }
    showSinger();
    ui.nameForm.hidden = true;
    const song = pendingSong;
    pendingSong = null;
    if (song) request(song);
  });

  ui.nameCancel.addEventListener("click", () => {
    pendingSong = null;
    ui.nameForm.hidden = true;
  });

  ui.changeName.addEventListener("click", () => askName(null));

  // --- Asking for a song, and taking one back.

  const asking = new Set(); // songs whose request is on its way

  async function request(song) {
    if (!singer) {
      askName(song);
      return;
    }
    // A second tap while the first is on its way asks for nothing more.
    if (asking.has(song.id)) return;
    asking.add(song.id);
    try {
      await call("POST", "/api/requests", null, { song: song.id, singer: singer });
      say("\u201c" + song.name + "\u201d is in the queue for " + singer + ".", false);
    } catch (e) {
      say(e.message, true);
    }
    asking.delete(song.id);
    refreshQueue();
  }

  async function remove(entry) {
    try {
      await call("DELETE", "/api/requests/" + encodeURIComponent(entry.request));
      say("\u201c" + entry.name + "\u201d is out of the queue.", false);
    } catch (e) {
      say(e.message, true);
    }
    refreshQueue();
  }

  // --- The search: as the guest types, a page at a time.

  let searchTimer = 0;
  let searchSerial = 0; // answers to older searches are dropped
  let searchText = "";
  let nextPage = 0;

  function songItem(song) {
    const item = document.createElement("li");
    item.appendChild(textElement("span", "name", song.name));
    item.appendChild(button("sing", "Sing this", () => request(song)));
    return item;
  }

  async function search(text, page) {
    const serial = ++searchSerial;
    if (page === 0) {
      searchText = text;
      ui.more.hidden = true;
    }
    if (!text) {
      clear(ui.results);
      ui.noResults.hidden = true;
      return;
    }
    let data;
    try {
      data = await call("GET", "/api/search", { q: text, page: String(page) });
    } catch (e) {
      if (serial === searchSerial) say(e.message, true);
      return;
    }
    if (serial !== searchSerial) return;
    if (page === 0) clear(ui.results);
    const songs = (data && Array.isArray(data.songs)) ? data.songs : [];
    for (const song of songs) ui.results.appendChild(songItem(song));
    nextPage = page + 1;
    ui.more.hidden = !(data && data.more);
    ui.noResults.hidden = ui.results.childElementCount > 0;
  }

  ui.search.addEventListener("input", () => {
    clearTimeout(searchTimer);
    const text = ui.search.value.trim();
    searchTimer = setTimeout(() => search(text, 0), SEARCH_DELAY_MS);
  });

  ui.more.addEventListener("click", () => search(searchText, nextPage));

  // --- The queue and the guest's own songs, kept fresh.

  // A song and its singer; a song queued at the keyboard has none.
  function fillSong(element, entry) {
    element.appendChild(textElement("span", "name", entry.name));
    if (entry.singer) element.appendChild(textElement("span", "singer", entry.singer));
  }

  function queueItem(entry) {
    const item = document.createElement("li");
    fillSong(item, entry);
    return item;
  }

  function mineItem(entry) {
    const item = document.createElement("li");
    item.appendChild(textElement("span", "name", entry.name));
    item.appendChild(button("remove", "remove", () => remove(entry)));
    return item;
  }

  // The guest's own waiting songs: those of the queue whose requests the
  // server lists as this phone's.
  function ownSongs(data, next) {
    const mine = new Set(Array.isArray(data.mine) ? data.mine : []);
    return next.filter((entry) => entry.request != null && mine.has(entry.request));
  }

  function showQueue(data) {
    if (data.now) {
      ui.now.textContent = "";
      fillSong(ui.now, data.now);
    } else {
      ui.now.textContent = "Nobody yet";
    }
    const next = Array.isArray(data.next) ? data.next : [];
    clear(ui.next);
    for (const entry of next) ui.next.appendChild(queueItem(entry));
    ui.noNext.hidden = next.length > 0;

    const mine = ownSongs(data, next);
    clear(ui.mine);
    for (const entry of mine) ui.mine.appendChild(mineItem(entry));
    ui.noMine.hidden = mine.length > 0;
  }

  let queueTimer = 0;
  let queueFailure = ""; // shown until the queue comes through again

  async function refreshQueue() {
    clearTimeout(queueTimer);
    try {
      const data = await call("GET", "/api/queue");
      if (data) showQueue(data);
      if (queueFailure && ui.message.textContent === queueFailure) say("", false);
      queueFailure = "";
    } catch (e) {
      queueFailure = e.message;
      say(e.message, true);
    }
    clearTimeout(queueTimer);
    if (!document.hidden) queueTimer = setTimeout(refreshQueue, QUEUE_EVERY_MS);
  }

  // A phone in a pocket asks nothing; back in hand, it catches up at once.
  document.addEventListener("visibilitychange", () => {
    if (!document.hidden) refreshQueue();
  });

  showSinger();
  refreshQueue();
})();
