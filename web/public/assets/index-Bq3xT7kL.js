// Stand-in for the web client's main script: shows the product's name and, inside the desktop
// shell, which shell version is running.
const PRODUCT_NAME = "岱霖数字云";

function render(root) {
  const card = document.createElement("main");
  card.className = "kv-card";
  const logo = document.createElement("img");
  logo.src = "/brand/korvel.png";
  logo.alt = PRODUCT_NAME;
  logo.className = "kv-logo";
  const title = document.createElement("h1");
  title.textContent = PRODUCT_NAME;
  const status = document.createElement("p");
  status.className = "kv-status";
  status.textContent = "正在加载…";
  card.append(logo, title, status);
  root.replaceChildren(card);
  return status;
}

async function describeShell(status) {
  const bridge = window.ShellBridge;
  if (!bridge) {
    status.textContent = "网页版";
    return;
  }
  try {
    const version = await bridge.core.invoke("desktop_version");
    status.textContent = `桌面客户端 ${version}`;
  } catch {
    status.textContent = "桌面客户端";
  }
}

const root = document.getElementById("app");
if (root) {
  describeShell(render(root));
}
if ("serviceWorker" in navigator && location.protocol === "https:") {
  navigator.serviceWorker.register("/sw.js").catch(() => {});
}
