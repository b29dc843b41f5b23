import "./fonts.css";
import "./style.css";
import { createApp } from "vue";
import { VueQueryPlugin } from "@tanstack/vue-query";
import App from "./App.vue";
import { createQueryClient } from "./desktop.js";

createApp(App).use(VueQueryPlugin, { queryClient: createQueryClient() }).mount("#app");
