// A page for the web view's tests: records the host calls it gets, says "ready" when told to.
window.calls = [];
window.orvanHost = {
  event: function (cursor, kind, data) { window.calls.push(["event", cursor, kind, data]); },
  showCanvas: function (route) { window.calls.push(["showCanvas", route]); },
  setLocalProgress: function (value) { window.calls.push(["setLocalProgress", value]); },
  fails: function () { throw new Error("nope"); }
};
window.sayReady = function () { window.orvanEvents.postMessage({ event: "ready" }); };
